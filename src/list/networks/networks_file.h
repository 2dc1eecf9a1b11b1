// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The networks file, networks.ini: which relay reaches each IPv4 network,
// how its computers' status is asked, what counts as an answer and how they
// shut down. One section per network, named after it:
//
//   [Lab 2]
//   network = 198.19.8.0/24        ; the most specific network holding an address applies
//   relay = lab2-gw                 ; an ssh destination: a Host of ~/.ssh/config, or user@host
//   status = relay                  ; direct (the default) or relay
//   probe = icmp tcp:22             ; what counts as an answer (default icmp)
//   shutdown = systemctl poweroff   ; the default
//   wake-command = kelvano-cli wake ; the default; the MAC addresses are appended
//
// Lines starting with ";" or "#" are comments, as is the rest of a line
// from a ";" or "#" after a blank. Reading stops at the first thing wrong,
// which is named with its line and key (NetworksProblem); a file is used
// only when it was read whole. Comments, blank lines and the order of the
// keys are kept, so that a save writes back what the user wrote around the
// settings it changed.

#include "net/names/ipv4_network.h"
#include "net/probe/probe_check.h"
#include "net/remote/remote_tokens.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

inline constexpr char kNetworksFileName[] = "networks.ini";
inline constexpr char kDefaultShutdownCommand[] = "systemctl poweroff";
inline constexpr char kDefaultWakeCommand[] = "kelvano-cli wake";
// Far more than any set of networks takes; a larger file is refused unread.
inline constexpr qint64 kMaxNetworksFileBytes = 1 << 20;

// The keys of a section.
inline constexpr char kKeyNetwork[] = "network";
inline constexpr char kKeyRelay[] = "relay";
inline constexpr char kKeyStatus[] = "status";
inline constexpr char kKeyProbe[] = "probe";
inline constexpr char kKeyShutdown[] = "shutdown";
inline constexpr char kKeyWakeCommand[] = "wake-command";

enum class StatusWay { Direct, Relay };

// Comment and blank lines before a line, and the comment after its value.
struct KeptText {
  QStringList linesBefore;
  QString commentAfter;  // with the blanks before it, as written
};

// How a section was written: what is kept around its header and its keys,
// the keys in their order, and the line of each (for messages about them).
struct NetworkLayout {
  KeptText header;
  int headerLine = 0;
  struct Key {
    QString name;
    KeptText kept;
    int line = 0;
  };
  std::vector<Key> keys;

  const Key* Find(const QString& key) const;
};

struct NetworkSettings {
  QString name;
  Ipv4Network network;
  QString relay;  // empty: the network is reached directly
  StatusWay status = StatusWay::Direct;
  CheckPlan probe{Check::Icmp()};  // what counts as an answer there (probe_check.h)
  QString shutdown = QString::fromLatin1(kDefaultShutdownCommand);
  QString wakeCommand = QString::fromLatin1(kDefaultWakeCommand);

  NetworkLayout layout;  // empty for a network made in the window

  bool HasRelay() const { return !relay.isEmpty(); }
};

// What is wrong with a networks file, or with one setting.
struct NetworksProblem {
  enum class Kind {
    CannotOpen,         // value: the system's reason
    NotRegularFile,
    TooLarge,
    NotUtf8,
    NotASetting,        // a line that is no section, setting or comment
    SettingOutsideSection,
    BadSectionName,     // empty, or with a control character or "]"
    SectionTwice,       // value: the name
    UnknownKey,
    KeyTwice,
    EmptyValue,
    NotANetwork,        // value: as written
    HostBitsSet,        // value: as written; other: the network that holds it
    NetworkMissing,     // the section has no "network"
    SameNetworkTwice,   // value: the network; other: the section that has it already
    BadRelay,           // value: as written; fault says why
    BadStatus,          // value: as written
    StatusRelayWithoutRelay,
    BadProbe,           // value: the word
    ProbeTwice,         // value: the word
    ControlCharacter,   // in a command
  };
  Kind kind = Kind::NotASetting;
  int line = 0;        // 1-based; 0 for the file as a whole, or a setting of the window
  QString key;         // the key it is about, where there is one
  QString value;
  QString other;
  std::optional<DestinationFault> fault;
};

struct NetworksFile {
  std::vector<NetworkSettings> networks;
  QStringList leadingLines;   // comments and blank lines before the first section
  QStringList trailingLines;  // after the last setting

  // The network that holds `address`: of those that do, the one with the
  // longest prefix (0.0.0.0/0 holds every address no other network holds).
  const NetworkSettings* NetworkFor(const IPv4Bytes& address) const;
  const NetworkSettings* Find(const QString& name) const;
  bool AnyRelay() const;
};

struct NetworksParse {
  NetworksFile file;                        // complete only without a problem
  std::optional<NetworksProblem> problem;   // the first one found
};

// Reads a networks file's bytes.
NetworksParse ParseNetworks(const QByteArray& bytes);

// The file's text: each network's section with the keys it was read with
// (in their order, with their comments) and those the user has set since;
// a key left at its default is written only when the file had it.
QByteArray NetworksText(const NetworksFile& file);

// Sets `key` of `network` from its text as the file or the window's dialog
// gives it (without comment, blanks trimmed). The problem has no line.
std::optional<NetworksProblem> ApplySetting(NetworkSettings& network, const QString& key, const QString& value);

// Whether `name` will do as a section's name (trimmed, not empty, no
// bracket, no control character); the problem has no line.
std::optional<NetworksProblem> CheckNetworkName(const QString& name);

// What no single setting shows: a section without network, status = relay
// without relay, a name or a network that another section has already.
std::optional<NetworksProblem> CheckNetworks(const NetworksFile& file);

// The problem in words, in the language at `language` (LanguagePosition):
// "<path>, line 4, network: '198.19.8.7/24' is a host's address; the network is 198.19.8.0/24".
// Without a line (a setting of the dialog), the path and line are left out.
QString NetworksProblemText(const NetworksProblem& problem, const QString& path, int language);

// The probe key's value as the file has it: "icmp tcp:22".
QString ProbeText(const CheckPlan& probe);
