// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real OpenSSH between network namespaces that a test makes: sshd started
// by the test inside a namespace, each with a host key, an sshd_config and
// an authorized_keys of its own, and a client side whose ~/.ssh is a folder
// of the test's.
//
// ssh reads ~/.ssh from the user's home in the password database, never
// from $HOME, so a program run through ClientCommand() gets a mount
// namespace of its own in which the test's client home is mounted over
// that folder: it sees the test's config, known_hosts and key there, and
// nothing of the real ~/.ssh (which is neither read nor written). Every
// sshd runs in a mount namespace of its own too, with an empty /run (its
// privilege separation folder is made there, not on the machine) and a
// home of the test's for the sessions it starts.
//
// The standard layout (MakeRelayNetworks):
//
//   home 192.0.2.1/24 ---- relay 192.0.2.2/24
//                          relay 198.51.100.1/24 ---- far 198.51.100.7/24
//
// The relay forwards nothing, so home reaches the far network only through
// ssh on the relay. Names: "relay-gw" is the relay, "far-pc" the far
// computer, in home's and the relay's hosts files.
//
// Everything (namespaces, sshd, the programs run inside) is removed when
// the lab goes, also after a failed assertion.

#include "support/netns_lab.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class SshLab {
public:
  // Empty when the lab can run here (root, namespaces, OpenSSH's client,
  // server and ssh-keygen); otherwise why not.
  static std::string SkipReason();

  SshLab();
  ~SshLab();
  SshLab(const SshLab&) = delete;
  SshLab& operator=(const SshLab&) = delete;

  NetnsLab& Lab() { return *lab_; }
  // The lab's own folder (keys, configs, what the far computers were asked;
  // "sshdN/home" is the home of the Nth sshd's sessions).
  const std::string& Folder() const { return folder_; }

  struct RelayNetworks {
    std::string home, relay, far;  // namespaces
  };
  static constexpr const char* kHomeAddress = "192.0.2.1";
  static constexpr const char* kRelayAddress = "192.0.2.2";
  static constexpr const char* kRelayFarAddress = "198.51.100.1";
  static constexpr const char* kFarAddress = "198.51.100.7";
  static constexpr const char* kFarNetwork = "198.51.100.0/24";
  static constexpr const char* kRelayName = "relay-gw";
  static constexpr const char* kFarName = "far-pc";
  RelayNetworks MakeRelayNetworks();

  struct Sshd {
    std::string ns;
    std::string address;  // listens on this address, at `port`
    // Host names the client knows its key under (beside the address).
    std::vector<std::string> names;
    // The options of the client's key in authorized_keys
    // ('restrict,command="..."'; "restrict" must come first, as it turns off
    // what the options before it turned on); empty for none.
    std::string keyOptions;
    // Another key than the client's is authorized: the server refuses it.
    bool refuseClientKey = false;
    // Its host key goes into the client's known_hosts.
    bool knownToClient = true;
    int port = 22;
  };
  // Starts sshd and waits (bounded) until it listens; its host key goes
  // into the client's known_hosts.
  void StartSshd(const Sshd& sshd);

  // A forced command (the option command="...", for after "restrict,") that
  // appends each command line it is asked for (SSH_ORIGINAL_COMMAND) as a
  // line to the file `recordFile`, then runs the shell line `thenRun` (if
  // any), and exits 0.
  std::string RecordingCommand(const std::string& recordFile, const std::string& thenRun = "");
  // The lines recorded there, in order.
  static std::vector<std::string> Recorded(const std::string& recordFile);

  // The client's home, and lines added to its ~/.ssh/config.
  const std::string& ClientHome() const { return home_; }
  void AddClientConfig(const std::string& lines);

  // `argv` run with the client's home mounted over the user's home (as
  // ssh finds it), for NetnsLab::Exec or Spawn in any of the lab's
  // namespaces. Use ClientEnvironment() with it.
  std::vector<std::string> ClientCommand(const std::vector<std::string>& argv) const;
  // HOME and XDG_CONFIG_HOME in the client's home, no agent, and LANG and
  // LC_ALL set to `locale`.
  std::map<std::string, std::string> ClientEnvironment(const std::string& locale = "C.UTF-8") const;

  // Runs the inner test `innerTest` of this very test program inside `ns`
  // as a client (ClientCommand, ClientEnvironment and `environment`), where
  // KELVANO_SSH_LAB names the lab's folder; waits at most `seconds`.
  NetnsLab::Result RunInner(const std::string& ns, const std::string& innerTest, int seconds = 120,
                            const std::map<std::string, std::string>& environment = {});
  // In such an inner test: the lab's folder; empty elsewhere.
  static std::string InnerFolder();

  // Makes this process a client itself, as ClientCommand makes a program:
  // a mount namespace of its own with the client's home over the user's
  // home. Only while the process has a single thread (before Qt starts).
  void BecomeClient() const;

  // The client's settings folder for Kelvano ($XDG_CONFIG_HOME/kelvano),
  // made on first use; writes networks.ini there.
  void WriteNetworks(const std::string& text);

private:
  std::string NewKey(const std::string& name);  // returns the public key line

  std::unique_ptr<NetnsLab> lab_;
  std::string folder_;
  std::string home_;
  std::string clientKey_;
  std::string userHome_;  // the user's home as the password database has it
  int sshds_ = 0;
};
