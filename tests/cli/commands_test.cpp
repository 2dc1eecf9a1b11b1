// SPDX-License-Identifier: GPL-3.0-or-later
// The commands run in this process against list files on disk, probing and
// sending on loopback only.
#include "cli_test_support.h"
#include "list/file/list_file.h"
#include "list/file/list_file_format.h"
#include "list/model/computer_list.h"
#include "list/wake/wake_action.h"
#include "net/base/errors.h"
#include "net/probe/echo_sweep.h"
#include "support/udp_receiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class CommandsTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // A list file written as the window writes it.
  std::string WriteList(const QList<ComputerEntry>& entries, const QString& name = "list.ini") {
    const QString path = dir_.filePath(name);
    WriteEntries(entries, path);
    return path.toStdString();
  }

  std::string WriteBytes(const QByteArray& bytes, const QString& name) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName().toStdString();
  }

  QTemporaryDir dir_;
};

bool CanProbe() {
  try {
    EchoSweep sweep;
    return true;
  } catch (const KelvanoError&) {
    return false;
  }
}

TEST_F(CommandsTest, ListPrintsTheEntriesOfTheFileInListOrder) {
  auto path = WriteList({{"PC-1", {"B\xFCro 2", "00-11-22-33-44-55", " "}},
                         {"server", {"Keller", "AA-BB-CC-DD-EE-FF", "NA (Aus)"}}});
  auto run = Cli({"list", "--file", path});
  EXPECT_EQ(run.exitStatus, kExitSuccess);
  EXPECT_EQ(run.out, "PC-1\tBüro 2\t00-11-22-33-44-55\t \nserver\tKeller\tAA-BB-CC-DD-EE-FF\tNA (Aus)\n");
  EXPECT_EQ(run.err, "");

  auto json = Cli({"list", "--json", "--file", path});
  auto entries = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1].toObject()["status"].toString(), "NA (Aus)");
}

// A damaged file is not half a list to act on: every command that reads it
// says where it is damaged, reports nothing and fails, in either format,
// also when whole entries come before the damage.
TEST_F(CommandsTest, ADamagedListFailsEveryCommandThatReadsIt) {
  const std::string whole = WriteList({{"PC-1", {"B\xFCro 2", "00-11-22-33-44-55", " "}}}, "whole.ini");
  QFile file(QString::fromStdString(whole));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray wholeBytes = file.readAll();
  struct Case {
    const char* name;
    QByteArray bytes;
    int entry;
    int at;
  };
  const Case cases[] = {
      // An entry of four texts cut off after its caption.
      {"newer, cut", QByteArray("LISTVIEW01\x00\x04\x00\x01\x04\x00PC-1", 20), 1, 11},
      // Written by hand with one-byte lengths: "04 50" is a length of 20484.
      {"newer, one-byte lengths", QByteArray("LISTVIEW01\x00\x04\x00\x01\x04PC-1\x01x\x01y\x01z", 25), 1, 11},
      {"newer, a count of texts that are not there", wholeBytes + QByteArray("\x03\x00\x01\x01\x00a", 6), 2,
       static_cast<int>(wholeBytes.size())},
      {"older, no terminator", QByteArray("Tpc-1\x00" "B\xFCro\x01" "Fnas\x00Kel", 19), 2, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteBytes(c.bytes, "damaged.ini");
    const std::string says = "kelvano-cli: The file " + path + " is damaged: it ends inside entry " +
                             std::to_string(c.entry) + ", which begins at byte " + std::to_string(c.at) +
                             ". It is kept unchanged.\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list"}, {"list", "--json"}, {"status"}, {"export", "--csv"}, {"wake", "PC-1"}}) {
      std::vector<std::string> withFile = args;
      withFile.insert(withFile.begin() + 1, {"--file", path});
      const auto run = Cli(withFile);
      EXPECT_EQ(run.exitStatus, kExitUsage) << args.front();
      EXPECT_EQ(run.out, "") << args.front();
      EXPECT_EQ(run.err, says) << args.front();
    }
  }
}

TEST_F(CommandsTest, AMissingListFileIsNamedWithItsFullPath) {
  const std::string path = dir_.filePath("none.ini").toStdString();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list"}, {"status"}, {"status", "127.0.0.1"}, {"export", "--csv"}, {"wake", "00-11-22-33-44-55"}}) {
    std::vector<std::string> withFile = args;
    withFile.insert(withFile.begin() + 1, {"--file", path});
    auto run = Cli(withFile);
    EXPECT_EQ(run.exitStatus, kExitUsage) << args.front();
    EXPECT_EQ(run.err, "kelvano-cli: there is no list file " + path + " (--file names another)\n");
    EXPECT_EQ(run.out, "");
  }
}

// No list is a failure: a cron job in the wrong folder must not report
// "all up" about nothing. Only what the command line names itself, a host
// name or address to probe or a MAC address to wake, needs no list; a NAME
// for status that can only be a description or a MAC address means an
// entry. (A host name without a list is looked up: cli_netns_test.)
TEST_F(CommandsTest, WithoutMacIniInTheWorkingFolderEveryCommandThatNeedsTheListFails) {
  UdpReceiver receiver;
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  const std::string missing = "kelvano-cli: there is no list file " +
                              QDir(dir_.path()).absoluteFilePath("MAC.ini").toStdString() + " (--file names another)\n";
  std::vector<std::pair<std::vector<std::string>, CliRun>> refused;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list"}, {"status"}, {"status", "B\xC3\xBCro 2"}, {"status", "127.0.0.1", "00-11-22-33-44-55"},
           {"status", "pc_1"}, {"export", "--ethers"},
           {"wake", "pc-1"}, {"wake", "00-11-22-33-44-55", "pc-1"}, {"list", "--json"}, {"status", "--json"}})
    refused.push_back({args, Cli(args)});
  const CliRun woken = Cli({"wake", "--broadcast", "127.0.0.1", "--port", std::to_string(receiver.Port()),
                            "00-11-22-33-44-55", "AA:BB:CC:DD:EE:FF"});
  WriteList({{"PC-1", {"d", "00-11-22-33-44-55", " "}}}, "MAC.ini");
  auto full = Cli({"list"});
  QDir::setCurrent(previous);

  for (const auto& [args, run] : refused) {
    SCOPED_TRACE(args.front() + " " + args.back());
    EXPECT_EQ(run.exitStatus, kExitUsage);
    EXPECT_EQ(run.err, missing);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(woken.exitStatus, kExitSuccess) << woken.err;
  EXPECT_EQ(receiver.ReceiveAllSentBefore().size(), 2u);
  EXPECT_EQ(full.exitStatus, kExitSuccess);
  EXPECT_EQ(full.out, "PC-1\td\t00-11-22-33-44-55\t \n");
}

TEST_F(CommandsTest, UsageErrorsExitWithTwoAndPrintNothing) {
  auto run = Cli({"wake", "--port", "80x", "pc"});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kelvano-cli: --port must be a number from 1 to 65535, not '80x'\nTry 'kelvano-cli wake --help'.\n");
  // Options before the command are refused for that command, and the advice
  // names it.
  auto before = Cli({"-f", "lab40.ini", "status", "--port", "9"});
  EXPECT_EQ(before.exitStatus, kExitUsage);
  EXPECT_EQ(before.err,
            "kelvano-cli: --port is no option of status, only of wake or listen\nTry 'kelvano-cli status --help'.\n");
  auto unknown = Cli({"ping", "pc"});
  EXPECT_EQ(unknown.exitStatus, kExitUsage);
  EXPECT_EQ(unknown.err,
            "kelvano-cli: unknown command 'ping' (list, status, wake, discover, import, export, listen or schedule)\n"
            "Try 'kelvano-cli --help'.\n");
}

TEST_F(CommandsTest, HelpAndVersion) {
  auto help = Cli({"--help"});
  EXPECT_EQ(help.exitStatus, kExitSuccess);
  EXPECT_NE(help.out.find("Usage: kelvano-cli COMMAND"), std::string::npos);
  auto version = Cli({"--version"});
  EXPECT_EQ(version.exitStatus, kExitSuccess);
  EXPECT_EQ(version.out.rfind("kelvano-cli ", 0), 0u);
}

TEST_F(CommandsTest, StatusOfLoopbackEntriesAndAddresses) {
  if (!CanProbe()) GTEST_SKIP() << "no ICMP socket here (neither raw nor ping_group_range)";
  auto path = WriteList({{"localhost", {"this machine", "00-11-22-33-44-55", " "}}});
  auto run = Cli({"status", "--json", "--file", path, "this machine", "127.0.0.2"});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  auto hosts = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
  ASSERT_EQ(hosts.size(), 2);
  EXPECT_EQ(hosts[0].toObject()["host"].toString(), "localhost");
  EXPECT_EQ(hosts[0].toObject()["address"].toString(), "127.0.0.1");
  EXPECT_EQ(hosts[0].toObject()["description"].toString(), "this machine");
  EXPECT_EQ(hosts[1].toObject()["host"].toString(), "127.0.0.2");
  for (const auto& host : hosts) EXPECT_EQ(host.toObject()["outcome"].toString(), "on");

  // --quiet: the exit status alone tells, for a host that answers and for
  // one the system refuses to probe (loopback's broadcast address).
  const auto quiet = Cli({"status", "-q", "--file", path, "this machine"});
  EXPECT_EQ(quiet.exitStatus, kExitSuccess) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  const auto refused = Cli({"status", "--quiet", "127.255.255.255"});
  EXPECT_EQ(refused.exitStatus, kExitSomeFailed);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("permission denied"), std::string::npos) << refused.err;  // errors are still said
}

TEST_F(CommandsTest, WakeSendsWhatItCanAndNamesWhatItCannot) {
  UdpReceiver receiver;
  auto path = WriteList({{"PC-1", {"d", "00-11-22-33-44-55", " "}},
                         {"bad", {"d", "00-11-22-33-44-5G", " "}},
                         {"short", {"only a description"}},
                         {"umlaut", {"d", "00-11-22-33-44-\xE4\xE4", " "}}});
  auto run = Cli({"wake", "--file", path, "--broadcast", "127.0.0.1", "--port", std::to_string(receiver.Port()),
                  "bad", "PC-1", "nothing", "short", "AA-BB-CC-DD-EE-FF", "umlaut"});

  // An unknown name is a usage error; the packets that could be built left.
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kelvano-cli: bad: '00-11-22-33-44-5G' is no MAC address: '5G' is not two hexadecimal digits\n"
            "kelvano-cli: no computer of the list and no MAC address: nothing\n"
            "kelvano-cli: short: the entry has no MAC address\n"
            "kelvano-cli: umlaut: '00-11-22-33-44-ää' is no MAC address: 'ää' is not two hexadecimal digits\n");
  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].payload, BuildMagicPacket("00-11-22-33-44-55"));
  EXPECT_EQ(received[1].payload, BuildMagicPacket("AA-BB-CC-DD-EE-FF"));
  EXPECT_EQ(received[0].sourcePort, received[1].sourcePort);  // one socket for the run
}

TEST_F(CommandsTest, AMacGivenDirectlyIsWokenInEveryUsualNotation) {
  UdpReceiver receiver;
  auto run = Cli({"wake", "--broadcast", "127.0.0.1", "--port", std::to_string(receiver.Port()), "00:11:22:33:44:01",
                  "00-11-22-33-44-02", "0011.2233.4403", "001122334404", "8:0:20:1:2:5", "0011-2233-4406"});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "");
  auto received = receiver.ReceiveAllSentBefore();
  ASSERT_EQ(received.size(), 6u);
  // The last is no notation of its own: it is read as the window reads a MAC text.
  for (const char* mac : {"00-11-22-33-44-01", "00-11-22-33-44-02", "00-11-22-33-44-03", "00-11-22-33-44-04",
                          "08-00-20-01-02-05", "00-11-22-33-44-06"})
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [&](const auto& datagram) { return datagram.payload == BuildMagicPacket(mac); }),
              1)
        << mac;
}

TEST_F(CommandsTest, ABadMacAloneExitsWithOne) {
  // Mixed separators are no notation: the window's reading has the last word.
  UdpReceiver receiver;
  auto run = Cli({"wake", "--broadcast", "127.0.0.1", "--port", std::to_string(receiver.Port()), "00:11-22:33:44:55"});
  EXPECT_EQ(run.exitStatus, kExitSomeFailed);
  EXPECT_EQ(run.err,
            "kelvano-cli: 00:11-22:33:44:55: '00:11-22:33:44:55' is no MAC address: ':1' is not two hexadecimal "
            "digits\n");
  EXPECT_TRUE(receiver.ReceiveAllSentBefore().empty());
}

}  // namespace

// Only a regular file within the limits is a list: a pipe (never waited on),
// a device (never read without end) and a folder cannot be opened as one, a
// file over the limits fails with the window's message; each exits with 2
// and prints nothing.
TEST_F(CommandsTest, AListFileMustBeARegularFileWithinTheLimits) {
  const std::string fifo = dir_.filePath("fifo.ini").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.ini"));
  const std::string folder = dir_.filePath("folder.ini").toStdString();
  const std::string tooMany = WriteBytes(QByteArray(10'000'000, '\x01'), "many.ini");
  const std::string tooLarge = WriteBytes("LISTVIEW01", "large.ini");
  ASSERT_TRUE(QFile::resize(QString::fromStdString(tooLarge), kMaxListFileBytes + 1));

  for (const auto& [path, why] : {std::pair{fifo, "not a regular file"}, std::pair{std::string("/dev/zero"), "not a regular file"},
                                    std::pair{folder, "a folder, not a file"}}) {
    SCOPED_TRACE(path);
    const auto run = Cli({"list", "--file", path});
    EXPECT_EQ(run.exitStatus, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kelvano-cli: cannot open the list file " + path + ": " + why + "\n");
  }
  for (const std::string& path : {tooMany, tooLarge}) {
    SCOPED_TRACE(path);
    const auto run = Cli({"status", "--file", path});
    EXPECT_EQ(run.exitStatus, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kelvano-cli: The file " + path +
                           " is larger than 16 MiB or has more than 200000 entries or 1000000 texts and is not read. "
                           "It is kept unchanged.\n");
  }
  EXPECT_EQ(QFileInfo(QString::fromStdString(tooLarge)).size(), kMaxListFileBytes + 1);
}
