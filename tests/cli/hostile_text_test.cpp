// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile texts in the list, the arguments and imported files, through every
// command that runs without the network: nothing a terminal would obey
// reaches standard output or standard error, cells stay cells and messages
// stay one line each. And output that cannot be written: a non-zero exit
// status and a message.
#include "cli_test_support.h"
#include "list/texts/text_codec.h"
#include "list/wake/wake_action.h"
#include "support/udp_receiver.h"
#include "terminal_trouble.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>


namespace {

// Texts as the list holds them, in windows-1252 (the tests' German locale).
struct Hostile {
  const char* what;
  QByteArray bytes;
};

const std::vector<Hostile> kHostile = {
    {"window title", "\x1b]0;owned\x07"},
    {"terminal reset", "\x1b" "c"},
    {"CSI", "\x1b[2J\x1b[1;31m"},
    {"C1 from windows-1252", "\x81\x8D\x8F\x90\x9D"},  // its undefined bytes: U+0081, U+008D, ...
    {"NUL", QByteArray("a\0b", 3)},  // the list's reader ends a text at its first zero byte
    {"CR LF tab", "a\r\nb\tc\rd"},
    {"DEL", "a\x7f"},
};

// The same dangers as arguments (UTF-8, C1 as such) and broken UTF-8, which
// only an argument or a file can bring.
const std::vector<std::string> kHostileArguments = {
    "\x1b]0;owned\x07", "\x1b" "c", "\x1b[2J", "\xC2\x9B" "2J", "\xC2\x85\xC2\x9D", "a\r\nb\tc", "\xFF\xC3(",
    "pc-1\xE2\x80\xAEtxt.exe\xE2\x81\xA6",  // bidi: shown as pc-1exe.txt
};

// Every line of standard error is one message of its own.
void ExpectMessages(const std::string& err, std::size_t count) {
  EXPECT_EQ(TerminalTrouble(err, false), "");
  const auto lines = TextLines(err);
  EXPECT_EQ(lines.size(), count) << err;
  for (const auto& line : lines) EXPECT_EQ(line.rfind("kelvano-cli: ", 0), 0u) << line;
}

std::string Utf8(const QByteArray& bytes) { return TextCodec::System().Decode(bytes).toStdString(); }

// A text as the list's reader gives it: up to its first zero byte.
std::string AsRead(const QByteArray& bytes) {
  const qsizetype zero = bytes.indexOf('\0');
  return Utf8(zero < 0 ? bytes : bytes.first(zero));
}

class HostileTextTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

  std::string WriteList(const QList<ComputerEntry>& entries, const std::string& name = "list.ini") {
    WriteEntries(entries, QFile::decodeName(QByteArray::fromStdString(Path(name))));
    return Path(name);
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    QFile file(QString::fromStdString(Path(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return Path(name);
  }

  // Each hostile text as host, description, MAC text and status of one
  // entry, and once more in each place beside harmless texts.
  std::string HostileList() {
    QList<ComputerEntry> entries;
    for (const auto& h : kHostile) {
      entries.append({h.bytes, {h.bytes, h.bytes, h.bytes}});
      entries.append({"pc-" + h.bytes, {"desc " + h.bytes, "00-11-22-33-44-55", "NA " + h.bytes}});
    }
    return WriteList(entries);
  }

  QTemporaryDir dir_;
};

TEST_F(HostileTextTest, TheListHoldsTheC1ControlsTheIssueNames) {
  // Otherwise the tests below would not show what they claim for C1.
  EXPECT_EQ(Utf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

TEST_F(HostileTextTest, ListShowsCellsAndJsonKeepsTheTextsEscaped) {
  const std::string list = HostileList();
  const CliRun text = Cli({"list", "--file", list});
  EXPECT_EQ(text.exitStatus, kExitSuccess);
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(TerminalTrouble(text.out, true), "");
  const auto lines = TextLines(text.out);
  ASSERT_EQ(lines.size(), 2 * kHostile.size()) << text.out;
  for (const auto& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
  EXPECT_EQ(lines[0], " ]0;owned \t ]0;owned \t ]0;owned \t ]0;owned ");

  const CliRun json = Cli({"list", "--json", "--file", list});
  EXPECT_EQ(json.exitStatus, kExitSuccess);
  EXPECT_EQ(TerminalTrouble(json.out, false), "");
  const auto entries = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
  ASSERT_EQ(entries.size(), static_cast<qsizetype>(2 * kHostile.size()));
  for (std::size_t k = 0; k < kHostile.size(); ++k) {
    SCOPED_TRACE(kHostile[k].what);
    const auto entry = entries[static_cast<qsizetype>(2 * k)].toObject();
    for (const char* field : {"host", "description", "mac", "status"})
      EXPECT_EQ(entry[field].toString().toStdString(), AsRead(kHostile[k].bytes)) << field;
  }
}

TEST_F(HostileTextTest, WakeMessagesShowTheControlsOfNamesAndMacTexts) {
  UdpReceiver receiver;
  const std::string list = WriteList({
      {"\x1b]0;owned\x07", {"d", "00-11-22-33-44-\x1b]", " "}},  // a pair that is no hex number
      {"reset\x1b" "c", {"d", "\x1b" "c", " "}},
      {"c1\x9D", {"d", "00-11-22-33-44-5\x81", " "}},
      {"crlf", {"d", "00-11-22-33-44-\r\n", " "}},
      {"short \x1b[2J", {"only a description"}},
  });
  std::vector<std::string> args = {"wake", "--file", list, "--broadcast", "127.0.0.1",
                                   "--port", std::to_string(receiver.Port())};
  args.insert(args.end(), {"\x1b]0;owned\x07", "reset\x1b" "c", "c1\xC2\x9D", "crlf", "short \x1b[2J"});
  args.insert(args.end(), kHostileArguments.begin(), kHostileArguments.end());
  const CliRun run = Cli(args);
  EXPECT_EQ(run.exitStatus, kExitUsage);  // the unknown NAMEs
  EXPECT_EQ(run.out, "");
  // The first hostile argument is the first entry's host: named once.
  ExpectMessages(run.err, 5 + kHostileArguments.size() - 1);
  const auto lines = TextLines(run.err);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "kelvano-cli: \\x1b]0;owned\\x07: '00-11-22-33-44-\\x1b]' is no MAC address: '\\x1b]' is not two "
                      "hexadecimal digits");
  EXPECT_EQ(lines[1], "kelvano-cli: reset\\x1bc: '\\x1bc' is no MAC address: '\\x1bc' is not two hexadecimal digits");
  EXPECT_EQ(lines[2], "kelvano-cli: c1\\x9d: '00-11-22-33-44-5\\x81' is no MAC address: '5\\x81' is not two "
                      "hexadecimal digits");
  EXPECT_EQ(lines[3], "kelvano-cli: crlf: '00-11-22-33-44-\\x0d\\x0a' is no MAC address: '\\x0d\\x0a' is not two "
                      "hexadecimal digits");
  EXPECT_EQ(lines[4], "kelvano-cli: short \\x1b[2J: the entry has no MAC address");
  EXPECT_EQ(lines[5], "kelvano-cli: no computer of the list and no MAC address: \\x1bc");
  EXPECT_TRUE(receiver.ReceiveAllSentBefore().empty());
}

TEST_F(HostileTextTest, ParseErrorsAndUnreadableFilesShowTheControlsOfArguments) {
  for (const std::string& hostile : kHostileArguments) {
    SCOPED_TRACE(hostile);
    // An unknown command, an option's bad value, an interface that is not
    // there, a list file that is not there (discover reads it first), an
    // import file that is not there, a NAME where none belongs.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {hostile},
             {"status", "--timeout", hostile},
             {"discover", "--interface", hostile},
             {"discover", "--file", Path(hostile)},
             {"import", "--file", Path("none.ini"), Path(hostile)},
             {"list", hostile}}) {
      const CliRun run = Cli(args);
      EXPECT_EQ(run.exitStatus, kExitUsage) << args.front();
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(TerminalTrouble(run.err, false), "");
      // The advice names only a command kelvano-cli knows.
      for (const auto& line : TextLines(run.err))
        EXPECT_TRUE(line.rfind("kelvano-cli: ", 0) == 0 || line == "Try 'kelvano-cli --help'." ||
                    line == "Try 'kelvano-cli " + args.front() + " --help'.")
            << line;
    }
  }
  EXPECT_EQ(Cli({"list", "--file", Path("\x1b]0;owned\x07")}).err,
            "kelvano-cli: there is no list file " + Path("\\x1b]0;owned\\x07") + " (--file names another)\n");
}

TEST_F(HostileTextTest, ImportShowsTheControlsOfTheFileInItsProblems) {
  const std::string list = WriteList({{"pc-1", {"d", "00-11-22-33-44-55", " "}}});
  const std::string csv = WriteFile("in.csv",
                                    "host,description,mac\n"
                                    "a\xC2\x9B" "2J,d,02:00:00:00:00:01\n"   // C1 CSI in a host name
                                    "b,\xC2\x85,02:00:00:00:00:02\n"          // NEL
                                    "c,d,02:00:00:00:00:\x1b[\n"               // ESC in a MAC
                                    "d,d,02:00:00:00:00:\xC2\x9B\n"            // C1 in a MAC
                                    "e\xE2\x80\xAE,d,02:00:00:00:00:03\n");    // a bidi override
  const CliRun run = Cli({"import", "--file", list, csv});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.out, "");
  ExpectMessages(run.err, 6);
  EXPECT_EQ(run.err,
            "kelvano-cli: " + csv + ": line 2, field host: the control character U+009B inside the text\n"
            "kelvano-cli: " + csv + ": line 3, field description: the control character U+0085 inside the text\n"
            "kelvano-cli: " + csv + ": line 4, field mac: the control character U+001B inside the text\n"
            "kelvano-cli: " + csv + ": line 5, field mac: the control character U+009B inside the text\n"
            "kelvano-cli: " + csv + ": line 6, field host: the control character U+202E inside the text\n"
            "kelvano-cli: nothing imported; the list is unchanged\n");

  // A problem that quotes what it found shows its controls: a header
  // without the three columns.
  const std::string header =
      WriteFile("in2.csv", "host,na\x1b]0;me\x07,\xC2\x9B" "2J\xE2\x80\xAE\nx,y,00:11:22:33:44:55\n");
  const CliRun quoted = Cli({"import", "--file", list, header});
  EXPECT_EQ(quoted.exitStatus, kExitUsage);
  ExpectMessages(quoted.err, 2);
  EXPECT_EQ(TextLines(quoted.err)[0], "kelvano-cli: " + header +
                                          ": line 1: the header must name the columns host (or name), description and "
                                          "mac, or as the window does Computer, Desciption and MAC, each once "
                                          "(it reads 'host,na\\x1b]0;me\\x07,\\x9b2J\\u202e')");

  // The list's path on standard output is one cell.
  const std::string hostileList = Path("list\x1b]0;owned\x07.ini");
  QFile::copy(QString::fromStdString(list), QFile::decodeName(QByteArray::fromStdString(hostileList)));
  const CliRun written = Cli({"import", "--file", hostileList, WriteFile("in3", "02:00:00:00:00:07 new\n")});
  EXPECT_EQ(written.exitStatus, kExitSuccess) << written.err;
  EXPECT_EQ(TerminalTrouble(written.out, true), "");
  EXPECT_NE(written.out.find("written to " + Path("list ]0;owned .ini")), std::string::npos) << written.out;
}

TEST_F(HostileTextTest, ExportWritesBlanksAndNamesWhatItLeavesOutSafely) {
  const std::string list = HostileList();
  const CliRun csv = Cli({"export", "--csv", "--file", list});
  EXPECT_EQ(csv.exitStatus, kExitSuccess);
  EXPECT_EQ(csv.err, "");
  EXPECT_EQ(TerminalTrouble(csv.out, false), "");  // CR LF line ends only
  // What is written reads back: every computer with a MAC address.
  const CliRun back = Cli({"import", "--dry-run", "--file", Path("fresh.ini"), WriteFile("exported.csv", csv.out)});
  EXPECT_EQ(back.exitStatus, kExitUsage);  // the MAC texts that are no MAC addresses
  EXPECT_EQ(TerminalTrouble(back.err, false), "");
  EXPECT_EQ(back.err.find("control character"), std::string::npos) << back.err;

  const CliRun ethers = Cli({"export", "--ethers", "--file", list});
  EXPECT_EQ(ethers.exitStatus, kExitSomeFailed);
  EXPECT_EQ(TerminalTrouble(ethers.out, false), "");
  // The hostile MAC texts and the hostile host names are left out, each
  // named; but "pc-a" (its NUL and what follows not read) is one word.
  ExpectMessages(ethers.err, 2 * kHostile.size() - 1);
  EXPECT_EQ(TextLines(ethers.err)[0],
            "kelvano-cli: not exported: \\x1b]0;owned\\x07: '\\x1b]0;owned\\x07' is not a MAC address");
}

// --- Output that cannot be written --------------------------------------------------

class WriteErrorTest : public HostileTextTest {
protected:
  struct FdRun {
    int exitStatus;
    std::string err;  // what reached standard error ("(not kept)" when it went to /dev/full too)
  };

  // The command as the program runs it, its standard output (and, with
  // `errorsToo`, standard error) on /dev/full.
  FdRun Full(const std::vector<std::string>& args, bool errorsToo = false) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const std::string errPath = Path("err");
    const int errFd = open(errPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(full, 0);
    EXPECT_GE(errFd, 0);
    const int status = RunCliOnDescriptors(args, full, errorsToo ? full : errFd);
    close(full);
    close(errFd);
    QFile file(QString::fromStdString(errPath));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return {status, errorsToo ? "(not kept)" : file.readAll().toStdString()};
  }
};

constexpr const char* kFullDisk = "kelvano-cli: cannot write to standard output: no space left on device\n";

TEST_F(WriteErrorTest, AReportThatCannotBeWrittenExitsWithTwoAndSaysSo) {
  const std::string list =
      WriteList({{"pc-1", {"d", "00-11-22-33-44-55", " "}}, {"nas", {"k", "aabb.ccdd.eeff", " "}}});
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"list", "--file", list},
           {"list", "--json", "--file", list},
           {"export", "--csv", "--file", list},
           {"export", "--ethers", "--file", list},
           {"import", "--dry-run", "--file", list, WriteFile("in", "02:00:00:00:00:07 new\n")},
           {"--version"},
           {"--help"}}) {
    SCOPED_TRACE(args.front());
    const FdRun run = Full(args);
    EXPECT_EQ(run.exitStatus, kExitUsage);
    EXPECT_EQ(run.err, kFullDisk);
    // When standard error fails as well, the status still tells.
    EXPECT_EQ(Full(args, true).exitStatus, kExitUsage);
  }
}

TEST_F(WriteErrorTest, LostMessagesRaiseTheStatusAndNothingElseDoes) {
  const std::string list =
      WriteList({{"pc-1", {"d", "00-11-22-33-44-55", " "}}, {"two words", {"d", "02-00-00-00-00-01", " "}}});
  // Nothing on either stream fails: success stays success.
  EXPECT_EQ(Full({"list", "--file", WriteList({}, "empty.ini")}, true).exitStatus, kExitSuccess);
  // An entry that ethers cannot hold is 1; its message lost on top makes 2.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  const int status = RunCliOnDescriptors({"export", "--ethers", "--file", list}, pipeEnds[1], full);
  close(full);
  close(pipeEnds[1]);
  char got[128] = {};
  EXPECT_GT(read(pipeEnds[0], got, sizeof got - 1), 0);
  close(pipeEnds[0]);
  EXPECT_STREQ(got, "00:11:22:33:44:55 pc-1 # d\n");
  EXPECT_EQ(status, kExitUsage);
}

TEST_F(WriteErrorTest, WakeStillSendsAndTheLostMessageShows) {
  UdpReceiver receiver;
  const FdRun run = Full({"wake", "--file", WriteList({}), "--broadcast", "127.0.0.1", "--port",
                          std::to_string(receiver.Port()), "00:11:22:33:44:55", "nothing"},
                         true);
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(receiver.ReceiveAllSentBefore().size(), 1u);
}

}  // namespace
