// SPDX-License-Identifier: GPL-3.0-or-later
// The networks file: what it says, what is wrong with a damaged one (by
// line and key, in each language), and a save that keeps the user's
// comments and key order around what changed.
#include "list/networks/networks_file.h"
#include "list/networks/networks_store.h"
#include "list/file/list_file_lock.h"
#include "net/names/host_to_address.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These are the language numbers that NetworksProblemText and NetworksSavedText take, so they must
// follow the order of languages used there.
constexpr int kGerman = 0, kEnglish = 1, kPolish = 2;

// The text mixes what a user's file may hold: LF and CRLF line ends, comments on lines of their
// own and after values, a key without blanks round its equals sign, a tab between checks. Each
// section leaves out keys that the other sets, so both show defaults.
const QByteArray kTwoNetworks =
    "; Kelvano's networks\n"
    "\n"
    "[Lab 2]   ; the second floor\n"
    "network = 198.19.8.0/24        ; IPv4 CIDR\n"
    "relay = lab2-gw\n"
    "status = relay\n"
    "# how the lab's machines go down\n"
    "shutdown = shutdown /s /t 0\n"
    "\n"
    "[Everything else]\r\n"
    "network=0.0.0.0/0\r\n"
    "probe = icmp  tcp:22\ttcp:3389\r\n"
    "wake-command = wakeonlan -i 10.0.2.255\r\n"
    "; the end\n";

NetworksFile Parsed(const QByteArray& text) {
  NetworksParse parse = ParseNetworks(text);
  // EXPECT lets the helper return a value, which ASSERT does not allow. The message is built only
  // when the check fails, so there is a problem to dereference.
  EXPECT_FALSE(parse.problem) << NetworksProblemText(*parse.problem, "networks.ini", kEnglish).toStdString();
  return parse.file;
}

TEST(NetworksFile, ReadsEachSectionsSettingsWithTheirDefaults) {
  const NetworksFile file = Parsed(kTwoNetworks);
  ASSERT_EQ(file.networks.size(), 2u);
  const NetworkSettings& lab = file.networks[0];
  EXPECT_EQ(lab.name, "Lab 2");
  EXPECT_EQ(lab.network.Text(), "198.19.8.0/24");
  EXPECT_EQ(lab.relay, "lab2-gw");
  EXPECT_EQ(lab.status, StatusWay::Relay);
  EXPECT_EQ(lab.probe, CheckPlan{Check::Icmp()});
  EXPECT_EQ(lab.shutdown, "shutdown /s /t 0");
  EXPECT_EQ(lab.wakeCommand, kDefaultWakeCommand);
  const NetworkSettings& rest = file.networks[1];
  EXPECT_EQ(rest.name, "Everything else");
  EXPECT_FALSE(rest.HasRelay());
  EXPECT_EQ(rest.status, StatusWay::Direct);
  // Double blanks, the tab and the carriage return at the line's end do not become part of a
  // check, and the checks keep the order they have in the file.
  EXPECT_EQ(rest.probe, (CheckPlan{Check::Icmp(), Check::Tcp(22), Check::Tcp(3389)}));
  EXPECT_EQ(rest.shutdown, kDefaultShutdownCommand);
  EXPECT_EQ(rest.wakeCommand, "wakeonlan -i 10.0.2.255");
  EXPECT_TRUE(file.AnyRelay());
  EXPECT_TRUE(Parsed("").networks.empty());
}

TEST(NetworksFile, TheMostSpecificNetworkHoldingAnAddressApplies) {
  const NetworksFile file = Parsed(
      "[wide]\nnetwork = 198.18.0.0/15\n"
      "[all]\nnetwork = 0.0.0.0/0\n"
      "[narrow]\nnetwork = 198.19.8.0/24\n"
      "[one]\nnetwork = 198.19.8.7/32\n");
  auto nameFor = [&](const IPv4Bytes& address) {
    const NetworkSettings* network = file.NetworkFor(address);
    return network ? network->name.toStdString() : std::string("none");
  };
  EXPECT_EQ(nameFor({198, 19, 8, 7}), "one");
  EXPECT_EQ(nameFor({198, 19, 8, 8}), "narrow");
  EXPECT_EQ(nameFor({198, 19, 9, 1}), "wide");
  EXPECT_EQ(nameFor({192, 0, 2, 1}), "all");
  EXPECT_EQ(Parsed("[narrow]\nnetwork = 198.19.8.0/24\n").NetworkFor({192, 0, 2, 1}), nullptr);
}

struct ProblemCase {
  QByteArray text;
  NetworksProblem::Kind kind;
  int line;
  // Empty where the fault belongs to no key, as with a bad section line or a line without an
  // equals sign.
  QString key;
  std::string english;  // the whole message for the file "n.ini"
};

TEST(NetworksFile, ADamagedFileIsNamedByLineAndKey) {
  using Kind = NetworksProblem::Kind;
  const std::vector<ProblemCase> cases = {
      {"[a]\nnetwork = 198.19.8.0/33\n", Kind::NotANetwork, 2, "network",
       "n.ini, line 2, network: '198.19.8.0/33' is no IPv4 network (ADDRESS/PREFIX such as 198.19.8.0/24)"},
      {"[a]\nnetwork = 198.19.8.7/24\n", Kind::HostBitsSet, 2, "network",
       "n.ini, line 2, network: '198.19.8.7/24' is a computer's address; the network is 198.19.8.0/24"},
      {"[a]\nnetwork = 198.19.8.0/24\nrelay = -oProxyCommand=x\n", Kind::BadRelay, 3, "relay",
       "n.ini, line 3, relay: '-oProxyCommand=x' will not do as an ssh destination: starts with -"},
      {"[a]\nnetwork = 198.19.8.0/24\nrelay = gw;reboot\n", Kind::BadRelay, 3, "relay",
       "n.ini, line 3, relay: 'gw;reboot' will not do as an ssh destination: holds one of the characters "
       "'\"`$;&|<>()*?[]{}~#!\\%"},
      {"[a]\nnetwork = 198.19.8.0/24\nrelay = gw ; note\nstatus = sometimes\n", Kind::BadStatus, 4, "status",
       "n.ini, line 4, status: 'sometimes' must be direct or relay"},
      {"[a]\nnetwork = 198.19.8.0/24\nstatus = relay\n", Kind::StatusRelayWithoutRelay, 3, "status",
       "n.ini, line 3, status: status = relay needs a relay"},
      {"[a]\nnetwork = 198.19.8.0/24\nprobe = icmp udp:53\n", Kind::BadProbe, 3, "probe",
       "n.ini, line 3, probe: 'udp:53' is no check (icmp, or tcp:PORT with PORT from 1 to 65535)"},
      {"[a]\nnetwork = 198.19.8.0/24\nprobe = tcp:65536\n", Kind::BadProbe, 3, "probe", ""},
      {"[a]\nnetwork = 198.19.8.0/24\nprobe = tcp:022\n", Kind::BadProbe, 3, "probe", ""},
      {"[a]\nnetwork = 198.19.8.0/24\nprobe = tcp:22 icmp tcp:22\n", Kind::ProbeTwice, 3, "probe",
       "n.ini, line 3, probe: 'tcp:22' is given twice"},
      {"[a]\nnetwork = 198.19.8.0/24\nrelya = gw\n", Kind::UnknownKey, 3, "relya",
       "n.ini, line 3, relya: unknown key (the keys are network, relay, status, probe, shutdown, wake-command)"},
      {"[a]\nnetwork = 198.19.8.0/24\nnetwork = 198.19.9.0/24\n", Kind::KeyTwice, 3, "network",
       "n.ini, line 3, network: is given a second time in this section"},
      {"[a]\nnetwork = 198.19.8.0/24\nshutdown =   ; nothing\n", Kind::EmptyValue, 3, "shutdown",
       "n.ini, line 3, shutdown: needs a value"},
      {"network = 198.19.8.0/24\n", Kind::SettingOutsideSection, 1, "network",
       "n.ini, line 1, network: a setting before the first section [name]"},
      {"[a]\nnetwork 198.19.8.0/24\n", Kind::NotASetting, 2, "",
       "n.ini, line 2, neither a section [name] nor a setting key = value"},
      {"[a\nnetwork = 198.19.8.0/24\n", Kind::BadSectionName, 1, "", "n.ini, line 1, no valid section [name]"},
      {"[ ]\n", Kind::BadSectionName, 1, "", ""},
      {"[a] b\n", Kind::BadSectionName, 1, "", ""},
      {"[a]\nnetwork = 198.19.8.0/24\n[a]\n", Kind::SectionTwice, 3, "", "n.ini, line 3, there is a section [a] already"},
      {"; none\n[a]\nrelay = gw\n", Kind::NetworkMissing, 2, "network",
       "n.ini, line 2, network: the section [a] has no network"},
      {"[a]\nnetwork = 198.19.8.0/24\n\n[b]\nnetwork = 198.19.8.0/24\n", Kind::SameNetworkTwice, 5, "network",
       "n.ini, line 5, network: the section [a] has 198.19.8.0/24 already"},
      {"[a]\nnetwork = 198.19.8.0/24\nshutdown = po\xFFweroff\n", Kind::NotUtf8, 3, "", "n.ini, line 3, not UTF-8 text"},
      {"[a]\nnetwork = 198.19.8.0/24\nshutdown = power\x01off\n", Kind::ControlCharacter, 3, "shutdown",
       "n.ini, line 3, shutdown: holds a control character"},
  };
  for (const auto& c : cases) {
    const NetworksParse parse = ParseNetworks(c.text);
    ASSERT_TRUE(parse.problem) << c.text.toStdString();
    EXPECT_EQ(parse.problem->kind, c.kind) << c.text.toStdString();
    EXPECT_EQ(parse.problem->line, c.line) << c.text.toStdString();
    EXPECT_EQ(parse.problem->key, c.key) << c.text.toStdString();
    if (!c.english.empty()) {
      EXPECT_EQ(NetworksProblemText(*parse.problem, "n.ini", kEnglish).toStdString(), c.english);
    }
  }
}

TEST(NetworksFile, AProblemIsWordedInEachLanguage) {
  const NetworksProblem problem = *ParseNetworks("[a]\nnetwork = 198.19.8.0/33\n").problem;
  EXPECT_EQ(NetworksProblemText(problem, "n.ini", kGerman),
            "n.ini, Zeile 2, network: '198.19.8.0/33' ist kein IPv4-Netzwerk (ADRESSE/PRÄFIX wie 198.19.8.0/24)");
  EXPECT_EQ(NetworksProblemText(problem, "n.ini", kPolish),
            "n.ini, wiersz 2, network: '198.19.8.0/33' nie jest siecią IPv4 (ADRES/PREFIKS, np. 198.19.8.0/24)");
}

TEST(NetworksFile, ASaveKeepsCommentsAndOrderAndWritesOnlyWhatChanged) {
  NetworksFile file = Parsed(kTwoNetworks);
  // Even an unchanged file is rewritten in one form: carriage returns go, a setting has one blank
  // on each side of its equals sign, and a probe has single blanks between its checks. Comments,
  // key order and the blanks before a trailing comment stay.
  EXPECT_EQ(QString::fromUtf8(NetworksText(file)), QString::fromUtf8(kTwoNetworks).remove(u'\r')
                                                       .replace("network=0.0.0.0/0", "network = 0.0.0.0/0")
                                                       .replace("icmp  tcp:22\ttcp:3389", "icmp tcp:22 tcp:3389"));

  // The lab loses its relay (and so its status through it); the rest gets
  // one; a new network comes at the end.
  NetworkSettings& lab = file.networks[0];
  lab.relay.clear();
  // Relay and status have to change together: status = relay without a relay would not parse, and
  // the text is parsed again below.
  lab.status = StatusWay::Direct;
  NetworkSettings& rest = file.networks[1];
  ASSERT_FALSE(ApplySetting(rest, kKeyRelay, "admin@gw"));
  NetworkSettings added;
  added.name = "Far";
  ASSERT_FALSE(ApplySetting(added, kKeyNetwork, "203.0.113.0/24"));
  // push_back may move the elements, so lab and rest must not be used after it.
  file.networks.push_back(added);
  // The status line stays although direct is the default, because the section had that key; the
  // emptied relay loses its line. A key new to a section goes after its last one. A new section
  // goes after the others with a blank line in front, but ahead of the file's closing comment.
  EXPECT_EQ(NetworksText(file),
            "; Kelvano's networks\n"
            "\n"
            "[Lab 2]   ; the second floor\n"
            "network = 198.19.8.0/24        ; IPv4 CIDR\n"
            "status = direct\n"
            "# how the lab's machines go down\n"
            "shutdown = shutdown /s /t 0\n"
            "\n"
            "[Everything else]\n"
            "network = 0.0.0.0/0\n"
            "probe = icmp tcp:22 tcp:3389\n"
            "wake-command = wakeonlan -i 10.0.2.255\n"
            "relay = admin@gw\n"
            "\n"
            "[Far]\n"
            "network = 203.0.113.0/24\n"
            "; the end\n");
  // What is written reads back as it was.
  const NetworksFile again = Parsed(NetworksText(file));
  ASSERT_EQ(again.networks.size(), 3u);
  EXPECT_EQ(again.networks[1].relay, "admin@gw");
  EXPECT_EQ(again.networks[2].network.Text(), "203.0.113.0/24");
}

// A folder of the test's own as XDG_CONFIG_HOME.
class NetworksStoreTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // This comes before the call of NetworksFilePath, whose result depends on the variable;
    // without it the tests would work on the user's own networks file.
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    path_ = NetworksFilePath();
  }
  // The environment belongs to the whole process, and dir_ is about to be deleted, so later tests
  // must not find this value.
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
  void Write(const QByteArray& bytes) {
    QDir().mkpath(dir_.path() + "/kelvano");
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray Contents() {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
  }
  QTemporaryDir dir_;
  QString path_;
};

TEST_F(NetworksStoreTest, LivesInTheUsersSettingsFolder) {
  EXPECT_EQ(path_, dir_.path() + "/kelvano/networks.ini");
  // A relative path is ignored, and the default below the home folder applies. Only the path is
  // computed here; the test writes nothing there.
  qputenv("XDG_CONFIG_HOME", "relative/folder");
  EXPECT_EQ(NetworksFilePath(), QDir::homePath() + "/.config/kelvano/networks.ini");
}

TEST_F(NetworksStoreTest, AMissingFileIsNoNetworksAndASaveMakesIt) {
  const NetworksRead none = ReadNetworksFile(path_);
  EXPECT_FALSE(none.exists);
  EXPECT_FALSE(none.problem);
  EXPECT_TRUE(none.file.networks.empty());

  NetworksFile file;
  NetworkSettings lab;
  lab.name = "Lab";
  ASSERT_FALSE(ApplySetting(lab, kKeyNetwork, "198.19.8.0/24"));
  ASSERT_FALSE(ApplySetting(lab, kKeyRelay, "gw"));
  file.networks.push_back(lab);
  // The earlier read is passed along so that the save can tell whether the file changed since;
  // here it was missing and still is. No call of Write came first, so the save also has to make
  // the kelvano folder.
  EXPECT_EQ(SaveNetworksFile(file, path_, none), NetworksSaved::Saved);
  EXPECT_EQ(Contents(), "[Lab]\nnetwork = 198.19.8.0/24\nrelay = gw\n");
  // The lock went with the save.
  EXPECT_FALSE(QFile::exists(path_ + ".lock"));
  const NetworksRead read = ReadNetworksFile(path_);
  ASSERT_FALSE(read.problem);
  EXPECT_EQ(read.file.networks.at(0).relay, "gw");
}

TEST_F(NetworksStoreTest, ASaveLeavesAFileChangedMeanwhileOrLockedAsItIs) {
  Write("[a]\nnetwork = 198.19.8.0/24\n");
  const NetworksRead read = ReadNetworksFile(path_);
  ASSERT_FALSE(read.problem);
  NetworksFile changed = read.file;
  changed.networks[0].relay = "gw";

  // Both texts have the same length, so a comparison by size alone would miss the change.
  Write("[a]\nnetwork = 198.19.9.0/24\n");
  EXPECT_EQ(SaveNetworksFile(changed, path_, read), NetworksSaved::ChangedMeanwhile);
  EXPECT_EQ(Contents(), "[a]\nnetwork = 198.19.9.0/24\n");
  EXPECT_EQ(NetworksSavedText(NetworksSaved::ChangedMeanwhile, path_, kEnglish),
            "The file " + path_ + " was changed meanwhile; it stays as it is. Open the networks again.");

  const NetworksRead again = ReadNetworksFile(path_);
  {
    ListFileLock other(path_);
    // With a wait of zero the lock is had at once or not at all. The end of the block releases it,
    // so that the save after it gets through.
    ASSERT_FALSE(ListFileLock::Refuses(other.Take(std::chrono::milliseconds(0))));
    EXPECT_EQ(SaveNetworksFile(changed, path_, again), NetworksSaved::Locked);
  }
  EXPECT_EQ(Contents(), "[a]\nnetwork = 198.19.9.0/24\n");
  EXPECT_EQ(SaveNetworksFile(changed, path_, again), NetworksSaved::Saved);
  EXPECT_EQ(Contents(), "[a]\nnetwork = 198.19.8.0/24\nrelay = gw\n");
}

TEST_F(NetworksStoreTest, WhatIsNoReadableFileIsAProblemWithoutAWait) {
  QDir().mkpath(dir_.path() + "/kelvano");
  // Opening a FIFO for reading normally waits for a writer, so a reader that did not look at the
  // kind of file first would hang here.
  ASSERT_EQ(mkfifo(QFile::encodeName(path_).constData(), 0600), 0);
  const NetworksRead fifo = ReadNetworksFile(path_);
  ASSERT_TRUE(fifo.problem);
  EXPECT_EQ(fifo.problem->kind, NetworksProblem::Kind::NotRegularFile);
  EXPECT_EQ(NetworksProblemText(*fifo.problem, path_, kEnglish), path_ + ": is no regular file");
  // The FIFO must go before Write is called, since opening one for writing waits as well, then for
  // a reader.
  ASSERT_EQ(unlink(QFile::encodeName(path_).constData()), 0);

  // One byte over the limit. The content would be one long comment, so the size is the only thing
  // wrong with it.
  Write(QByteArray(kMaxNetworksFileBytes + 1, ';'));
  const NetworksRead large = ReadNetworksFile(path_);
  ASSERT_TRUE(large.problem);
  EXPECT_EQ(large.problem->kind, NetworksProblem::Kind::TooLarge);
  EXPECT_TRUE(large.file.networks.empty());

  // The first section is valid, so it would show up below if networks read before the fault were
  // handed out.
  Write("[a]\nnetwork = 198.19.8.0/24\n[b]\nnetwork = x\n");
  const NetworksRead damaged = ReadNetworksFile(path_);
  ASSERT_TRUE(damaged.problem);
  // A file not read whole gives no networks: half a file would wake some
  // computers the wrong way.
  EXPECT_TRUE(damaged.file.networks.empty());
}

}  // namespace
