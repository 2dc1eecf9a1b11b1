// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, as a table: what each argument list means, and which
// ones are refused with which complaint.
#include "cli/command_line.h"
#include "cli/help_text.h"
#include "cli/option_table.h"
#include "list/file/list_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// One row of the table of argument lists that must be accepted: a label, the arguments, and a
// check that runs on the parsed options. The check is a function instead of a complete expected
// CliOptions, so a row names just the fields it is about, and a field added to CliOptions leaves
// the existing rows as they are.
struct Accepted {
  // A bare pointer is enough because the rows pass string literals, which live as long as the
  // program. A label built at run time would need a std::string here.
  const char* what;
  // The arguments without the program's own name: the first element is already the command, or an
  // option placed before it.
  std::vector<std::string> args;
  // The rows use EXPECT_ macros in here, so one run reports all the fields that differ. An ASSERT_
  // would leave just this function, not the test that calls it.
  std::function<void(const CliOptions&)> check;
  // GoogleTest finds this through the argument's type and uses it to show the parameter in its
  // output; without it, a failing row would be shown as the raw bytes of the struct.
  friend void PrintTo(const Accepted& row, std::ostream* os) { *os << row.what; }
};

class AcceptedCommandLine : public testing::TestWithParam<Accepted> {};

// Runs once for each row: the arguments go through ParseCommandLine and the row's own check judges
// the options that come back.
TEST_P(AcceptedCommandLine, MeansWhatItSays) {
  const auto& row = GetParam();
  auto parsed = ParseCommandLine(row.args);
  // This has to be an ASSERT: when the parser complains, its options are no answer worth checking,
  // and the row would bury the complaint under failures that follow from it.
  ASSERT_EQ(parsed.error, "") << row.what;
  row.check(parsed.options);
}

const IPv4Bytes kLimitedBroadcast{255, 255, 255, 255};

// GoogleTest numbers the instances by their place in this list, as in
// Table/AcceptedCommandLine.MeansWhatItSays/0, so a row inserted in the middle shifts the numbers
// of those after it. The labels stay the dependable way to find a row. Limits are tested at the
// last value still allowed, such as 60000 for --timeout; the refused table holds the first one
// beyond it.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedCommandLine,
    testing::Values(
        Accepted{"list with defaults", {"list"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::List);
                   EXPECT_FALSE(o.file.has_value());
                   EXPECT_FALSE(o.json);
                 }},
        Accepted{"list --file --json", {"list", "--file", "a b.ini", "--json"},
                 [](const CliOptions& o) {
                   // The file is an optional, and an empty optional equals no string, so this
                   // comparison also proves that a file was given. The space stays because each
                   // argument is taken whole.
                   EXPECT_EQ(o.file, "a b.ini");
                   EXPECT_TRUE(o.json);
                 }},
        Accepted{"value after =", {"list", "--file=x=y.ini"}, [](const CliOptions& o) { EXPECT_EQ(o.file, "x=y.ini"); }},
        Accepted{"status defaults", {"status"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Status);
                   // The plain number pins the default itself, while the help test further down
                   // reads kEchoTimeoutMs and so follows a change.
                   EXPECT_EQ(o.timeoutMs, 1000);
                   EXPECT_TRUE(o.names.empty());
                 }},
        Accepted{"status names and options mixed", {"status", "pc1", "--timeout", "250", "Büro", "--json"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.timeoutMs, 250);
                   EXPECT_TRUE(o.json);
                   // NAMEs keep their order although options stand between them, and the 250 is
                   // used up as the value of --timeout, so it does not turn up here.
                   EXPECT_EQ(o.names, (std::vector<std::string>{"pc1", "Büro"}));
                 }},
        Accepted{"timeout bounds", {"status", "--timeout=0"}, [](const CliOptions& o) { EXPECT_EQ(o.timeoutMs, 0); }},
        Accepted{"timeout upper bound", {"status", "--timeout", "60000"},
                 [](const CliOptions& o) { EXPECT_EQ(o.timeoutMs, 60000); }},
        Accepted{"status without --tcp: the echo request alone", {"status"},
                 [](const CliOptions& o) { EXPECT_TRUE(o.tcpPorts.empty()); }},
        Accepted{"--tcp ports, given twice, each port once", {"status", "--tcp", "22,3389", "--tcp=445,22,1,65535"},
                 [](const CliOptions& o) {
                   // Both lists run together in the order of first appearance: 22 and 3389 come
                   // from the first option, 445 from the second, its repeated 22 is dropped, then
                   // 1 and 65535 follow. Those last two are also the lowest and the highest port
                   // allowed.
                   EXPECT_EQ(o.tcpPorts, (std::vector<std::uint16_t>{22, 3389, 445, 1, 65535}));
                 }},
        Accepted{"--tcp with wake --wait", {"wake", "--wait", "5", "--tcp", "22", "pc1"},
                 [](const CliOptions& o) { EXPECT_EQ(o.tcpPorts, (std::vector<std::uint16_t>{22})); }},
        Accepted{"after -- everything is a NAME", {"status", "--", "--json", "-h"},
                 [](const CliOptions& o) {
                   // Both words after -- would otherwise act as options: --json would set this
                   // flag, and -h would turn the command into Help, which the next check rules
                   // out.
                   EXPECT_FALSE(o.json);
                   EXPECT_EQ(o.command, CliCommand::Status);
                   EXPECT_EQ(o.names, (std::vector<std::string>{"--json", "-h"}));
                 }},
        Accepted{"a lone dash is a NAME", {"status", "-"},
                 [](const CliOptions& o) { EXPECT_EQ(o.names, std::vector<std::string>{"-"}); }},
        Accepted{"wake defaults as the window sends", {"wake", "pc1"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Wake);
                   EXPECT_EQ(o.port, 80);
                   EXPECT_EQ(o.broadcast, kLimitedBroadcast);
                   EXPECT_EQ(o.interfaceName, "");
                   EXPECT_EQ(o.repeat, 1);
                   // Unset means that wake does not wait at all. That differs from --wait without
                   // a number, which sets the default of 120 seconds.
                   EXPECT_FALSE(o.waitSeconds.has_value());
                 }},
        Accepted{"wake with every option",
                 {"wake", "--port", "9", "--broadcast", "192.168.1.255", "--interface", "lo", "--repeat", "3", "pc1"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.port, 9);
                   EXPECT_EQ(o.broadcast, (IPv4Bytes{192, 168, 1, 255}));
                   // The parser looks the interface up on the machine that runs the test and
                   // refuses names it does not find, so the row needs one that exists. The
                   // loopback interface lo is the one to count on under Linux.
                   EXPECT_EQ(o.interfaceName, "lo");
                   EXPECT_EQ(o.repeat, 3);
                   EXPECT_EQ(o.names, std::vector<std::string>{"pc1"});
                 }},
        Accepted{"--wait alone waits 120 s; the next word is a NAME", {"wake", "--wait", "pc1"},
                 [](const CliOptions& o) {
                   // The number after --wait may be left out. The next word, pc1, is not a number,
                   // so it stays a NAME and the default applies.
                   EXPECT_EQ(o.waitSeconds, 120);
                   EXPECT_EQ(o.names, std::vector<std::string>{"pc1"});
                 }},
        Accepted{"--wait takes a number that follows", {"wake", "--wait", "30", "pc1"},
                 [](const CliOptions& o) {
                   // Here the next word is a number, so it becomes the seconds and must not show
                   // up among the NAMEs as well.
                   EXPECT_EQ(o.waitSeconds, 30);
                   EXPECT_EQ(o.names, std::vector<std::string>{"pc1"});
                 }},
        Accepted{"--wait=N", {"wake", "pc1", "--wait=5"}, [](const CliOptions& o) { EXPECT_EQ(o.waitSeconds, 5); }},
        Accepted{"--wait last", {"wake", "pc1", "--wait"}, [](const CliOptions& o) { EXPECT_EQ(o.waitSeconds, 120); }},
        Accepted{"port bounds", {"wake", "--port", "65535", "x"}, [](const CliOptions& o) { EXPECT_EQ(o.port, 65535); }},
        Accepted{"repeat bound", {"wake", "--repeat", "100", "x"}, [](const CliOptions& o) { EXPECT_EQ(o.repeat, 100); }},
        Accepted{"wake --password in any MAC notation, --ipv6 on an interface",
                 {"wake", "--password", "0102.03a4.b5c6", "--ipv6", "--interface", "lo", "x"},
                 [](const CliOptions& o) {
                   // The dotted notation has three groups of four hex digits, each giving two
                   // bytes: 0102 becomes 01 02, 03a4 becomes 03 A4, and b5c6 becomes B5 C6.
                   // Lower-case digits count the same.
                   EXPECT_EQ(o.password, (MacBytes{0x01, 0x02, 0x03, 0xA4, 0xB5, 0xC6}));
                   EXPECT_TRUE(o.ipv6);
                   EXPECT_EQ(o.interfaceName, "lo");
                 }},
        Accepted{"import FILE, --dry-run", {"import", "--dry-run", "--file", "l.ini", "ethers"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Import);
                   EXPECT_TRUE(o.dryRun);
                   // The file to read from is import's operand and arrives in names; the file
                   // field holds l.ini from --file, the list as for the other commands.
                   EXPECT_EQ(o.names, std::vector<std::string>{"ethers"});
                 }},
        Accepted{"wake through a relay", {"wake", "--via", "admin@lab2-gw", "pc1", "--json"},
                 [](const CliOptions& o) {
                   // The destination stays one string, user and host together, just as it was
                   // typed.
                   EXPECT_EQ(o.via, "admin@lab2-gw");
                   EXPECT_EQ(o.names, std::vector<std::string>{"pc1"});
                 }},
        Accepted{"shutdown names", {"shutdown", "-q", "pc1", "pc2"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Shutdown);
                   EXPECT_TRUE(o.quiet);
                   EXPECT_EQ(o.names, (std::vector<std::string>{"pc1", "pc2"}));
                 }},
        Accepted{"networks --json", {"networks", "--json"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Networks);
                   EXPECT_TRUE(o.json);
                 }},
        Accepted{"relay", {"relay"}, [](const CliOptions& o) { EXPECT_EQ(o.command, CliCommand::Relay); }},
        Accepted{"export --ansible", {"export", "--ansible"},
                 [](const CliOptions& o) { EXPECT_EQ(o.exportFormat, ExportFormat::Ansible); }},
        Accepted{"schedule add: the action first, then WHEN and the NAMEs; --file anywhere",
                 {"schedule", "add", "Mon..Fri 07:00", "-f", "l.ini", "pc1", "--", "-odd"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Schedule);
                   EXPECT_EQ(o.file, "l.ini");
                   // The action is simply the first element of names, and WHEN the second for add.
                   // WHEN is one argument despite its space. The -f and its value are taken out
                   // from between the operands, and -odd gets through as a NAME because it follows
                   // --.
                   EXPECT_EQ(o.names, (std::vector<std::string>{"add", "Mon..Fri 07:00", "pc1", "-odd"}));
                 }},
        Accepted{"schedule list --json", {"schedule", "--json", "list"},
                 [](const CliOptions& o) {
                   EXPECT_TRUE(o.json);
                   EXPECT_EQ(o.names, std::vector<std::string>{"list"});
                 }},
        Accepted{"schedule remove ID", {"schedule", "remove", "k3x9qa"},
                 [](const CliOptions& o) { EXPECT_EQ(o.names, (std::vector<std::string>{"remove", "k3x9qa"})); }},
        Accepted{"wake --wait --then: the command is one word", {"wake", "--wait", "5", "--then", "echo \"$KELVANO_UP\"", "pc1"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.waitSeconds, 5);
                   // The quotes and the dollar sign must come through untouched: the parser stores
                   // the command as given and expands nothing.
                   EXPECT_EQ(o.thenCommand, "echo \"$KELVANO_UP\"");
                   EXPECT_EQ(o.names, std::vector<std::string>{"pc1"});
                 }},
        Accepted{"export --ethers", {"export", "--ethers"},
                 [](const CliOptions& o) { EXPECT_EQ(o.exportFormat, ExportFormat::Ethers); }},
        Accepted{"listen: the default ports are the listener's to choose", {"listen"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Listen);
                   // listen keeps its ports in a list of their own, and an empty list leaves the
                   // choice to the listener. The single port field just keeps its default of 80,
                   // the one wake uses.
                   EXPECT_TRUE(o.listenPorts.empty());
                   EXPECT_EQ(o.port, 80);
                   // One check covers both limits, since the expression is true as soon as either
                   // of them is set.
                   EXPECT_FALSE(o.listenCount || o.listenSeconds);
                 }},
        Accepted{"listen: --port as often as needed, each port once",
                 {"listen", "--port", "9", "--port=40000", "--port", "9", "--count", "2", "--duration", "30"},
                 [](const CliOptions& o) {
                   // The repeated 9 is dropped and the first place is kept, so three --port
                   // options leave two ports.
                   EXPECT_EQ(o.listenPorts, (std::vector<int>{9, 40000}));
                   EXPECT_EQ(o.listenCount, 2);
                   EXPECT_EQ(o.listenSeconds, 30);
                 }},
        Accepted{"help anywhere, for the command given", {"status", "--json", "--help"},
                 [](const CliOptions& o) {
                   // Help replaces the command that was given, and that command moves to
                   // helpTopic. Code that acts on the options therefore sees Help and never runs
                   // status by mistake.
                   EXPECT_EQ(o.command, CliCommand::Help);
                   EXPECT_EQ(o.helpTopic, CliCommand::Status);
                 }},
        Accepted{"-h", {"-h"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Help);
                   EXPECT_FALSE(o.helpTopic.has_value());
                 }},
        Accepted{"-h after a command", {"wake", "-h"}, [](const CliOptions& o) { EXPECT_EQ(o.helpTopic, CliCommand::Wake); }},
        Accepted{"help alone", {"help"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Help);
                   // No topic stands for the general help, as opposed to the help of one command.
                   EXPECT_FALSE(o.helpTopic.has_value());
                 }},
        Accepted{"help COMMAND", {"help", "discover"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Help);
                   EXPECT_EQ(o.helpTopic, CliCommand::Discover);
                 }},
        Accepted{"version", {"--version"}, [](const CliOptions& o) { EXPECT_EQ(o.command, CliCommand::Version); }},
        Accepted{"-V anywhere", {"list", "-V"}, [](const CliOptions& o) { EXPECT_EQ(o.command, CliCommand::Version); }},
        Accepted{"short options: value next, value attached, flags together",
                 {"wake", "-p", "9", "-b192.168.1.255", "-i", "lo", "-qf", "l.ini", "pc1"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.port, 9);
                   // The value is attached to its letter here: everything after -b is the address.
                   EXPECT_EQ(o.broadcast, (IPv4Bytes{192, 168, 1, 255}));
                   EXPECT_EQ(o.interfaceName, "lo");
                   // In -qf the q takes no value, so the next letter is read as another option; f
                   // does take one and, being last in the group, gets the following word, l.ini.
                   EXPECT_TRUE(o.quiet);
                   EXPECT_EQ(o.file, "l.ini");
                   EXPECT_EQ(o.names, std::vector<std::string>{"pc1"});
                 }},
        Accepted{"listen: -p as often as --port", {"listen", "-p", "9", "-p40000", "--port", "9", "-q"},
                 [](const CliOptions& o) {
                   // The short and the long name feed the same list, so the 9 given as --port is
                   // recognised as the one already given as -p.
                   EXPECT_EQ(o.listenPorts, (std::vector<int>{9, 40000}));
                   EXPECT_TRUE(o.quiet);
                 }},
        Accepted{"-f on every command that reads the list", {"export", "-f", "x.ini", "--csv"},
                 [](const CliOptions& o) { EXPECT_EQ(o.file, "x.ini"); }},
        Accepted{"--json on wake and listen", {"wake", "--json", "pc1"}, [](const CliOptions& o) { EXPECT_TRUE(o.json); }},
        Accepted{"listen --json", {"listen", "--json"}, [](const CliOptions& o) { EXPECT_TRUE(o.json); }},
        Accepted{"status --verify-mac", {"status", "--verify-mac", "pc1"},
                 [](const CliOptions& o) {
                   EXPECT_TRUE(o.verifyMac);
                   EXPECT_EQ(o.names, std::vector<std::string>{"pc1"});
                 }},
        Accepted{"discover defaults", {"discover"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Discover);
                   EXPECT_EQ(o.interfaceName, "");
                   EXPECT_FALSE(o.add);
                   EXPECT_FALSE(o.force);
                   EXPECT_FALSE(o.json);
                   EXPECT_FALSE(o.verifyMac);
                 }},
        Accepted{"discover with every option", {"discover", "--interface", "lo", "--add", "--force", "--json", "--file", "l.ini"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.interfaceName, "lo");
                   EXPECT_TRUE(o.add);
                   EXPECT_TRUE(o.force);
                   EXPECT_TRUE(o.json);
                   EXPECT_EQ(o.file, "l.ini");
                 }},
        Accepted{"import the plan as JSON, looking only", {"import", "--json", "--dry-run", "in.csv"},
                 [](const CliOptions& o) {
                   EXPECT_TRUE(o.json);
                   EXPECT_TRUE(o.dryRun);
                   EXPECT_EQ(o.names, (std::vector<std::string>{"in.csv"}));
                 }},
        Accepted{"export --spreadsheet is CSV, with or without --csv", {"export", "--spreadsheet"},
                 [](const CliOptions& o) {
                   // --spreadsheet chooses the CSV format by itself and sets its own flag too. The
                   // format alone thus does not tell the two kinds of CSV apart; the last row of
                   // this table shows the flag unset for plain --csv.
                   EXPECT_EQ(o.exportFormat, ExportFormat::Csv);
                   EXPECT_TRUE(o.spreadsheet);
                 }},
        Accepted{"options before the command: the list first, as in git -C", {"-f", "lab40.ini", "status"},
                 [](const CliOptions& o) {
                   // To find the command the parser has to know that -f takes a value; otherwise
                   // lab40.ini, the first word without a dash, would be taken for the command.
                   EXPECT_EQ(o.command, CliCommand::Status);
                   EXPECT_EQ(o.file, "lab40.ini");
                   EXPECT_TRUE(o.names.empty());
                 }},
        Accepted{"options on both sides of the command", {"--file=lab.ini", "--json", "status", "pc1", "--timeout", "250"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.file, "lab.ini");
                   EXPECT_TRUE(o.json);
                   EXPECT_EQ(o.timeoutMs, 250);
                   EXPECT_EQ(o.names, (std::vector<std::string>{"pc1"}));
                 }},
        Accepted{"short options shared, a value last, before the command", {"-qf", "lab.ini", "wake", "pc"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Wake);
                   EXPECT_TRUE(o.quiet);
                   // The group's value is used up before the search for the command goes on, so
                   // lab.ini is the file and wake the command.
                   EXPECT_EQ(o.file, "lab.ini");
                   EXPECT_EQ(o.names, (std::vector<std::string>{"pc"}));
                 }},
        Accepted{"--wait before the command takes a number, never the command", {"--wait", "wake", "pc"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Wake);
                   // wake is not a number, so it is left to be the command and --wait falls back
                   // on its default. The constant is used here; the row for --wait alone pins it
                   // to 120.
                   EXPECT_EQ(o.waitSeconds, kDefaultWaitSeconds);
                   EXPECT_EQ(o.names, (std::vector<std::string>{"pc"}));
                 }},
        Accepted{"--wait SECONDS before the command", {"--wait", "30", "wake", "pc"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.waitSeconds, 30);
                   EXPECT_EQ(o.names, (std::vector<std::string>{"pc"}));
                 }},
        Accepted{"a port before listen is one of listen's ports", {"--port", "7", "-p9", "listen", "--port", "7"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Listen);
                   // Ports from both sides of the command end up in one list: 7 and 9 come from
                   // before it, and the 7 after it is a repeat.
                   EXPECT_EQ(o.listenPorts, (std::vector<int>{7, 9}));
                 }},
        Accepted{"a value that looks like a command is the value", {"--file", "status", "list"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::List);
                   // An option that needs a value takes the next word whatever it is, so status is
                   // the file name and list, the word after it, the command.
                   EXPECT_EQ(o.file, "status");
                 }},
        Accepted{"--help after options asks for the command's help", {"-f", "x.ini", "status", "--help"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.command, CliCommand::Help);
                   // The options before the command do not get in the way: the topic is still the
                   // command, not the file name x.ini.
                   EXPECT_EQ(o.helpTopic, CliCommand::Status);
                 }},
        Accepted{"export --csv alone is plain CSV", {"export", "--csv"},
                 [](const CliOptions& o) {
                   EXPECT_EQ(o.exportFormat, ExportFormat::Csv);
                   EXPECT_FALSE(o.spreadsheet);
                 }}));

// One row of the table of argument lists that must be refused. It carries no label: the arguments
// themselves, printed in brackets, tell the rows apart.
struct Refused {
  std::vector<std::string> args;
  // It must not be empty. An empty string is found in every text, even in the empty error of an
  // accepted command line, so such a row could never fail.
  const char* complaint;  // a part of the error text
  // The brackets make empty arguments and spaces visible: wake --broadcast with an empty value is
  // printed as [wake][--broadcast][][x]. The row without arguments would print nothing, so it gets
  // words of its own.
  friend void PrintTo(const Refused& row, std::ostream* os) {
    if (row.args.empty()) *os << "(no arguments)";
    for (const auto& arg : row.args) *os << '[' << arg << ']';
  }
};

class RefusedCommandLine : public testing::TestWithParam<Refused> {};

// Looks for the complaint anywhere in the error text, so a row may quote just the part that
// matters to it and the rest of the wording stays free to change.
TEST_P(RefusedCommandLine, SaysWhatIsWrong) {
  const auto& row = GetParam();
  auto parsed = ParseCommandLine(row.args);
  // This also catches a command line that was wrongly accepted: its error is empty, and no
  // complaint can be found in that.
  EXPECT_NE(parsed.error.find(row.complaint), std::string::npos) << "error: " << parsed.error;
}

// Many rows stand just past a limit that the accepted table reaches: 60001 for --timeout, 65536
// for --port, 101 for --repeat. Others pin which complaint wins when several would fit: a lone -f
// is a missing command, not a missing value. The rows with kvt-none0 depend on the test machine
// having no interface of that name. Values such as 1e3, 0x50, +22 and 022 hold the parser to plain
// decimal numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommandLine,
    testing::Values(
        Refused{{}, "missing command"},
        Refused{{"ping"}, "unknown command 'ping'"},
        Refused{{"--json"}, "missing command"},
        Refused{{"list", "pc1"}, "list takes no NAME"},
        Refused{{"list", "--timeout", "5"}, "--timeout is no option of list, only of status"},
        Refused{{"status", "--port", "9"}, "--port is no option of status, only of wake or listen"},
        Refused{{"export", "--json", "--csv"}, "--json is no option of export"},
        Refused{{"status", "-x"}, "unknown option '-x' for status"},
        Refused{{"status", "--json=yes"}, "--json takes no value"},
        Refused{{"list", "--file"}, "--file needs a value"},
        Refused{{"list", "--file="}, "--file needs a file name"},
        Refused{{"status", "--timeout", "60001"}, "--timeout must be"},
        Refused{{"status", "--timeout", "-1"}, "--timeout must be"},
        Refused{{"status", "--timeout", "1e3"}, "--timeout must be"},
        Refused{{"status", "--timeout", " 10"}, "--timeout must be"},
        Refused{{"status", "--timeout", "99999999999999999999"}, "--timeout must be"},
        Refused{{"status", "--tcp", "0"}, "--tcp must be ports from 1 to 65535 separated by commas, not '0'"},
        Refused{{"status", "--tcp", "65536"}, "--tcp must be ports"},
        Refused{{"status", "--tcp", "22,"}, "--tcp must be ports"},
        Refused{{"status", "--tcp", ",22"}, "--tcp must be ports"},
        Refused{{"status", "--tcp", "22,,3389"}, "--tcp must be ports"},
        Refused{{"status", "--tcp", "22 3389"}, "--tcp must be ports"},
        Refused{{"status", "--tcp", "tcp:22"}, "--tcp must be ports"},
        Refused{{"status", "--tcp", "022"}, "--tcp must be ports"},
        Refused{{"status", "--tcp", "+22"}, "--tcp must be ports"},
        Refused{{"status", "--tcp="}, "--tcp must be ports"},
        Refused{{"status", "--tcp"}, "--tcp needs a value"},
        Refused{{"list", "--tcp", "22"}, "--tcp is no option of list"},
        Refused{{"wake"}, "wake needs at least one NAME"},
        Refused{{"wake", "--port", "0", "x"}, "--port must be a number from 1 to 65535, not '0'"},
        Refused{{"wake", "--port", "65536", "x"}, "--port must be"},
        Refused{{"wake", "--port", "0x50", "x"}, "--port must be"},
        Refused{{"wake", "--broadcast", "pc1.example", "x"}, "--broadcast must be an IPv4 address, not 'pc1.example'"},
        Refused{{"wake", "--broadcast", "256.1.1.1", "x"}, "--broadcast must be an IPv4 address"},
        Refused{{"wake", "--broadcast", "", "x"}, "--broadcast must be an IPv4 address"},
        Refused{{"wake", "--interface", "kvt-none0", "x"}, "no network interface named 'kvt-none0'"},
        Refused{{"wake", "--interface", "../../etc/passwd", "x"}, "no network interface named"},
        Refused{{"wake", "--interface", "lo-with-a-very-long-name", "x"}, "no network interface named"},
        Refused{{"wake", "--repeat", "0", "x"}, "--repeat must be a number from 1 to 100"},
        Refused{{"wake", "--repeat", "101", "x"}, "--repeat must be"},
        Refused{{"wake", "--wait=0", "x"}, "--wait must be"},
        Refused{{"wake", "--wait=soon", "x"}, "--wait must be"},
        Refused{{"wake", "--wait", "86401", "x"}, "--wait must be"},
        Refused{{"discover", "pc1"}, "discover takes no NAME ('pc1')"},
        Refused{{"discover", "--interface", "kvt-none0"}, "--interface: there is no network interface named 'kvt-none0'"},
        Refused{{"discover", "--timeout", "5"}, "--timeout is no option of discover"},
        Refused{{"discover", "--verify-mac"}, "--verify-mac is no option of discover"},
        Refused{{"status", "--add"}, "--add is no option of status, only of discover"},
        Refused{{"wake", "--verify-mac", "x"}, "--verify-mac is no option of wake"},
        Refused{{"discover", "--force=yes"}, "--force takes no value"},
        Refused{{"wake", "--password", "01-02-03-04", "x"}, "--password must be six bytes written like a MAC address"},
        Refused{{"wake", "--ipv6", "x"}, "--ipv6 needs --interface IF"},
        Refused{{"wake", "--ipv6", "--interface", "kvt-none0", "x"}, "no network interface named 'kvt-none0'"},
        Refused{{"wake", "--ipv6", "--interface", "lo", "--broadcast", "10.0.0.255", "x"},
                "--ipv6 and --broadcast exclude each other"},
        Refused{{"import"}, "import needs one FILE"},
        Refused{{"import", "a.csv", "b.csv"}, "import needs one FILE"},
        Refused{{"import", "--spreadsheet", "a.csv"}, "--spreadsheet is no option of import, only of export"},
        Refused{{"export", "--spreadsheet", "--ethers"}, "--spreadsheet is a kind of CSV; it excludes --ethers"},
        Refused{{"export"}, "export needs --csv, --ethers or --ansible"},
        Refused{{"export", "--ethers", "--ansible"}, "--ethers and --ansible exclude each other"},
        Refused{{"export", "--ansible", "--spreadsheet"}, "--spreadsheet and --ansible exclude each other"},
        Refused{{"shutdown"}, "shutdown needs at least one NAME"},
        Refused{{"shutdown", "--timeout", "5", "pc"}, "--timeout is no option of shutdown, only of status"},
        Refused{{"networks", "lab"}, "networks takes no NAME ('lab')"},
        Refused{{"networks", "--file", "MAC.ini"}, "--file is no option of networks"},
        Refused{{"relay", "wake"}, "relay takes no NAME ('wake')"},
        Refused{{"relay", "--json"}, "--json is no option of relay"},
        Refused{{"wake", "--via", "-oProxyCommand=sh", "x"},
                "--via: '-oProxyCommand=sh' will not do as an ssh destination: starts with -"},
        Refused{{"wake", "--via", "gw;reboot", "x"}, "--via: 'gw;reboot' will not do as an ssh destination"},
        Refused{{"wake", "--via", "gw", "--port", "7", "x"}, "--via and --port exclude each other"},
        Refused{{"wake", "--via", "gw", "--repeat", "3", "x"}, "--via and --repeat exclude each other"},
        Refused{{"wake", "--via", "gw", "--broadcast", "10.0.0.255", "x"}, "--via and --broadcast exclude each other"},
        Refused{{"wake", "--via", "gw", "--password", "01-02-03-04-05-06", "x"},
                "--via and --password exclude each other"},
        Refused{{"status", "--via", "gw", "x"}, "--via is no option of status, only of wake"},
        Refused{{"export", "--csv", "--ethers"}, "--csv and --ethers exclude each other"},
        Refused{{"export", "--csv", "pc1"}, "export takes no NAME ('pc1')"},
        Refused{{"listen", "pc1"}, "listen takes no NAME"},
        Refused{{"listen", "--file", "MAC.ini"}, "--file is no option of listen"},
        Refused{{"listen", "--count", "0"}, "--count must be a number from 1"},
        Refused{{"listen", "--duration", "86401"}, "--duration must be a number of seconds from 1 to 86400"},
        Refused{{"listen", "--port", "0"}, "--port must be"},
        Refused{{"status", "-p", "9"}, "-p is no option of status"},
        Refused{{"list", "-q"}, "-q is no option of list"},
        Refused{{"import", "-i", "lo", "a.csv"}, "-i is no option of import"},
        Refused{{"wake", "-qx", "pc"}, "unknown option '-x' for wake"},
        Refused{{"wake", "pc", "-p"}, "option -p needs a value"},
        Refused{{"wake", "-p0", "x"}, "--port must be a number from 1 to 65535, not '0'"},
        Refused{{"wake", "-b", "pc1.example", "x"}, "--broadcast must be an IPv4 address, not 'pc1.example'"},
        Refused{{"discover", "-i", "kvt-none0"}, "--interface: there is no network interface named 'kvt-none0'"},
        Refused{{"status", "-q", "--json"}, "--quiet and --json exclude each other"},
        Refused{{"schedule"}, "schedule needs add WHEN NAME..., list or remove ID"},
        Refused{{"schedule", "at", "07:00", "pc"}, "unknown command 'at' (add, list or remove)"},
        Refused{{"schedule", "add", "07:00"}, "schedule needs add WHEN NAME..."},
        Refused{{"schedule", "remove"}, "schedule needs"},
        Refused{{"schedule", "remove", "a", "b"}, "schedule needs"},
        Refused{{"schedule", "list", "pc"}, "schedule list takes no NAME ('pc')"},
        Refused{{"schedule", "--file", "l.ini", "remove", "a"}, "--file is only for schedule add"},
        Refused{{"schedule", "--json", "add", "07:00", "pc"}, "--json is only for schedule list"},
        Refused{{"schedule", "--quiet", "list"}, "--quiet is no option of schedule"},
        Refused{{"wake", "--then", "true", "pc"}, "--then needs --wait"},
        Refused{{"wake", "--wait", "--then"}, "option --then needs a value"},
        Refused{{"status", "--then", "true"}, "--then is no option of status, only of wake"},
        Refused{{"help", "ping"}, "unknown command 'ping'"},
        Refused{{"help", "wake", "status"}, "help takes one command at most ('status')"},
        // Options before the command: read as after it, for that command.
        Refused{{"--json", "export", "--csv"}, "--json is no option of export"},
        Refused{{"--timeout", "5", "wake", "pc"}, "--timeout is no option of wake, only of status"},
        Refused{{"-qf", "x.ini", "list"}, "-q is no option of list"},
        Refused{{"--bogus", "status"}, "unknown option '--bogus'"},
        Refused{{"-x", "status"}, "unknown option '-x'"},
        Refused{{"-f", "x.ini"}, "missing command"},
        Refused{{"-f"}, "missing command"},
        Refused{{"-q", "help"}, "unknown option '-q' for help"},
        Refused{{"-f", "x.ini", "ping"}, "unknown command 'ping'"},
        Refused{{"--timeout", "-1", "status"}, "--timeout must be"},
        Refused{{"-q", "--json", "status"}, "--quiet and --json exclude each other"}));

// Shows that --broadcast accepts the shortened IPv4 forms as well, not just four numbers with
// dots.
TEST(CommandLine, BroadcastTakesEveryLiteralFormTheWindowKnows) {
  // The same literal rules as the window's host field: 10.1 is 10.0.0.1.
  auto parsed = ParseCommandLine({"wake", "--broadcast", "10.1", "x"});
  ASSERT_EQ(parsed.error, "");
  // In the short form the last number fills all the bytes that remain: 10 is the first byte, and 1
  // spread over the other three gives 0, 0, 1.
  EXPECT_EQ(parsed.options.broadcast, (IPv4Bytes{10, 0, 0, 1}));
}

// The help words the defaults out; they are the window's settings, named
// once in program_defaults.h, and the help must follow when they change.
TEST(CommandLine, HelpNamesTheDefaultsInUse) {
  // As a reader sees it: the help is filled to the terminal's width.
  std::string help;
  // The general help and the help of each command are searched as one text, so it does not matter
  // which of them names a default.
  std::string all = UsageText();
  for (const auto& command : CommandTable()) all += CommandHelpText(command.command);
  // Turns each run of spaces and line breaks into a single space, and drops any at the very start.
  // A phrase broken as "in the working", a new line, some indentation and "folder" thus reads "in
  // the working folder" and can be found wherever the line happened to break.
  for (char c : all)
    if (!(c == ' ' || c == '\n') || (!help.empty() && help.back() != ' ')) help += c == '\n' ? ' ' : c;
  EXPECT_NE(help.find(std::string("default: ") + kListFileName + " in the working folder"), std::string::npos);
  // The closing bracket marks the end of the number. Without it, a timeout of 100 would be found
  // in a help text that still says "default 1000)".
  EXPECT_NE(help.find("default " + std::to_string(kEchoTimeoutMs) + ")"), std::string::npos);
  EXPECT_NE(help.find("default " + std::to_string(kWakePort) + ")"), std::string::npos);
  EXPECT_NE(help.find(FormatIPv4(kLimitedBroadcastAddress) + " port " + std::to_string(kWakePort)), std::string::npos);
}

// Each name means one option, each short name too, and every option does
// something for at least one command and says what.
TEST(OptionTable, NamesAreUniqueAndEveryOptionIsForSomething) {
  std::set<std::string> names;
  std::set<char> shortNames;
  // The loop holds references into the table itself, because the checks below compare the
  // addresses of its entries.
  for (const auto& option : OptionTable()) {
    SCOPED_TRACE(option.name);
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(names.insert(option.name).second);
    // A zero character means that the option has no short name.
    if (option.shortName) {
      EXPECT_TRUE(shortNames.insert(option.shortName).second);
      // The braces matter: they build a string of two characters, a dash and the letter. With
      // round brackets the dash would be taken as a count. The lookup has to return this very
      // entry, so a name that leads to another option fails even if the two look alike.
      EXPECT_EQ(FindOption(std::string{'-', option.shortName}), &option);
    }
    // Searching backwards from position 0 can match only at the start, so this tests that the name
    // begins with two dashes.
    EXPECT_EQ(std::string(option.name).rfind("--", 0), 0u);
    // The commands are bits in a mask, and zero would mean an option that no command accepts.
    EXPECT_NE(option.Commands(), 0u);
    for (const auto& use : option.uses) EXPECT_FALSE(use.help.empty());
    // This holds in both directions: an option without a value must not name one, and an option
    // that can take a value must name it for the help, even if the value may be left out, as with
    // --wait.
    EXPECT_EQ(option.valueName == nullptr, option.takes == Takes::Nothing);
    EXPECT_EQ(FindOption(option.name), &option);
  }
  // The short names users of the peers expect.
  const std::pair<std::string, std::string> expected[] = {{"-f", "--file"},     {"-i", "--interface"},
                                                          {"-p", "--port"},     {"-b", "--broadcast"},
                                                          {"-q", "--quiet"},    {"-h", "--help"},
                                                          {"-V", "--version"}};
  for (const auto& [shortName, name] : expected) {
    // An ASSERT, because the next line goes through the pointer.
    ASSERT_NE(FindOption(shortName), nullptr) << shortName;
    EXPECT_EQ(FindOption(shortName)->name, name);
  }
  // All the expected short names were found above and none occurs twice, so equal counts mean that
  // there are no others. A new short name therefore has to be added to the expected list too.
  EXPECT_EQ(shortNames.size(), std::size(expected));
}

// A command's help names its own options, no other, and its synopsis.
TEST(CommandHelp, NamesTheCommandsOwnOptionsOnly) {
  for (const auto& command : CommandTable()) {
    SCOPED_TRACE(command.name);
    const std::string help = CommandHelpText(command.command);
    // The synopsis line: the command, then its options and operands, if any.
    const std::string usage = "Usage: kelvano-cli " + std::string(command.name);
    // Matches only at position 0, so the help must open with the usage line.
    EXPECT_EQ(help.rfind(usage, 0), 0u) << help;
    // The character after the command's name must be a space or a line break, so that a longer
    // word beginning with the same letters does not pass. The length is checked first, which keeps
    // the index inside the text.
    EXPECT_TRUE(help.size() > usage.size() && (help[usage.size()] == ' ' || help[usage.size()] == '\n')) << help;
    for (const auto& option : OptionTable()) {
      // The option's commands are a mask, and any bit left after masking with this command's bit
      // becomes true.
      const bool own = option.Commands() & CommandBit(command.command);
      // Comparing the two truths checks both directions at once: an own option missing from the
      // help fails, and so does another command's option mentioned there, even in passing. The
      // space in front keeps the name from matching in the middle of a word.
      EXPECT_EQ(help.find(std::string(" ") + option.name) != std::string::npos, own) << option.name;
    }
  }
}

}  // namespace
