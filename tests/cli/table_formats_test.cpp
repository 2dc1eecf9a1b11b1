// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing the outside formats: one table per format of what a
// file means, the limits of what reading keeps, and export read back by
// import.
#include "cli/formats/table_formats.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A row as "line|host|description|MAC", the description "(none)" when the
// row has none.
std::string Show(const TableRow& row) {
  // FormatMacDashes gives every address one notation, so the expected strings don't depend on how
  // the input wrote it: aabb.ccdd.eeff shows as AA-BB-CC-DD-EE-FF and 0:1:2:3:4:5 as
  // 00-01-02-03-04-05. value_or keeps a missing description apart from an empty one: an empty CSV
  // cell shows as "nas||...", an ethers line without a comment as "pc|(none)|...".
  return std::to_string(row.line) + "|" + row.host + "|" + row.description.value_or("(none)") + "|" +
         FormatMacDashes(row.mac);
}

// The rows stay in reading order and carry their line numbers, so one comparison checks order,
// position and content together.
std::vector<std::string> Rows(const TableReading& reading) {
  std::vector<std::string> rows;
  for (const auto& row : reading.rows) rows.push_back(Show(row));
  return rows;
}

// Each problem ends with a line feed, so the empty string means that no problem was kept. Under a
// limit this holds only the kept ones; problemCount has the full number.
std::string Problems(const TableReading& reading) {
  std::string text;
  for (const auto& problem : reading.problems) text += ProblemText(problem) + "\n";
  return text;
}

// One case: the text handed to ReadTable and the rows expected back in Show's form. Line numbers
// in the rows count every line of the text from 1, headers, comments and blank lines included.
struct Reading {
  const char* what;
  std::string text;
  std::vector<std::string> rows;
  // GoogleTest finds this by argument-dependent lookup and names a case by its description;
  // without it a failure would print the struct as raw bytes.
  friend void PrintTo(const Reading& row, std::ostream* os) { *os << row.what; }
};

// The three fixtures are empty but must stay separate classes: a TEST_P runs for every case
// instantiated on its fixture, so one shared class would check each case against all three
// formats.
class CsvTable : public testing::TestWithParam<Reading> {};
class EthersTable : public testing::TestWithParam<Reading> {};
class WindowCopyTable : public testing::TestWithParam<Reading> {};

TEST_P(CsvTable, ReadsEveryRecord) {
  // The format is not passed in. ReadTable has to recognise it from the text alone, which is why
  // the format is checked beside the rows.
  const TableReading reading = ReadTable(GetParam().text);
  EXPECT_EQ(Problems(reading), "");
  EXPECT_EQ(reading.format, TableReading::Format::Csv);
  EXPECT_EQ(Rows(reading), GetParam().rows);
}

TEST_P(EthersTable, ReadsEveryLine) {
  const TableReading reading = ReadTable(GetParam().text);
  EXPECT_EQ(Problems(reading), "");
  EXPECT_EQ(reading.format, TableReading::Format::Ethers);
  EXPECT_EQ(Rows(reading), GetParam().rows);
}

TEST_P(WindowCopyTable, ReadsHostDescriptionAndMacOfEveryLine) {
  const TableReading reading = ReadTable(GetParam().text);
  EXPECT_EQ(Problems(reading), "");
  EXPECT_EQ(reading.format, TableReading::Format::WindowCopy);
  EXPECT_EQ(Rows(reading), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CsvTable,
    testing::Values(
        Reading{"commas, LF", "host,description,mac\npc-1,Büro 2,00:11:22:33:44:55\n",
                {"2|pc-1|Büro 2|00-11-22-33-44-55"}},
        Reading{"semicolons and CR LF, as a German spreadsheet saves it, with its byte order mark",
                "\xEF\xBB\xBFhost;description;mac\r\npc-1;Preis 3,50;001122334455\r\nnas;;aabb.ccdd.eeff\r\n",
                {"2|pc-1|Preis 3,50|00-11-22-33-44-55", "3|nas||AA-BB-CC-DD-EE-FF"}},
        Reading{"columns in any order and case; blanks around unquoted fields go, no final line end",
                "MAC , Host,Description\n 00-11-22-33-44-55 , pc-1 , Büro \n\n02-00-00-00-00-01,nas,x",
                {"2|pc-1|Büro|00-11-22-33-44-55", "4|nas|x|02-00-00-00-00-01"}},
        Reading{"quotes: separators, doubled quotes and blanks inside are kept",
                "host,description,mac\n\"pc,1\",\"say \"\"hi\"\"; \",\"00:11:22:33:44:55\"\n",
                {"2|pc,1|say \"hi\"; |00-11-22-33-44-55"}},
        Reading{"an extra column is ignored", "host,description,mac,status\npc,d,0:1:2:3:4:5,on\n",
                {"2|pc|d|00-01-02-03-04-05"}},
        Reading{"a header alone", "host,description,mac\r\n", {}},
        Reading{"rows made only of separators, as spreadsheets write empty rows, are skipped",
                "\xEF\xBB\xBFhost;description;mac\r\n;;\r\npc-1;B\xC3\xBCro;00-11-22-33-44-55\r\n ; ;\r\n;;\r\n",
                {"3|pc-1|B\xC3\xBCro|00-11-22-33-44-55"}},
        Reading{"the window's captions in German, the host as Name, as a German spreadsheet has them",
                "Name;Beschreibung;MAC-Adresse\r\npc-1;B\xC3\xBCro;00-11-22-33-44-55\r\n",
                {"2|pc-1|B\xC3\xBCro|00-11-22-33-44-55"}},
        Reading{"the window's captions in Polish and in English; Computer is the host in both",
                "Komputer;Opis;Adres MAC;Ping\npc-1;Biuro;00-11-22-33-44-55;B\xC5\x82\xC4\x85" "d\n",
                {"2|pc-1|Biuro|00-11-22-33-44-55"}},
        Reading{"English captions, in another order", "MAC,Computer,Desciption\n00-11-22-33-44-55,pc-1,Office\n",
                {"2|pc-1|Office|00-11-22-33-44-55"}},
        Reading{"Hostname", "HOSTNAME,Description,Mac\npc-1,x,00-11-22-33-44-55\n", {"2|pc-1|x|00-11-22-33-44-55"}},
        Reading{"the apostrophe that export puts before a formula is taken away, no other",
                "host,description,mac\n'=1+2,'-x,00:11:22:33:44:55\n''@a,'-5,02:00:00:00:00:01\n'pc,'+,020000000002\n",
                {"2|=1+2|-x|00-11-22-33-44-55", "3|'@a|'-5|02-00-00-00-00-01", "4|'pc|+|02-00-00-00-00-02"}}));

// A first line that starts with # or with a MAC address makes the text ethers, whatever commas and
// semicolons follow. The comment text is trimmed, so "# Büro 2 " gives "Büro 2", and a bare #
// gives no description at all rather than an empty one. Empty text counts as ethers with no rows
// and no problem.
INSTANTIATE_TEST_SUITE_P(
    Table, EthersTable,
    testing::Values(
        Reading{"comments, blank lines, tabs, short groups",
                "# /etc/ethers\n\n8:0:20:1:2:3\tsun-1\n  00:11:22:33:44:55   pc-1  \n",
                {"3|sun-1|(none)|08-00-20-01-02-03", "4|pc-1|(none)|00-11-22-33-44-55"}},
        Reading{"a comment after the host name is the description; CR LF",
                "00-11-22-33-44-55 pc-1 # Büro 2 \r\n02:00:00:00:00:01 10.0.0.5 #\r\n",
                {"1|pc-1|Büro 2|00-11-22-33-44-55", "2|10.0.0.5|(none)|02-00-00-00-00-01"}},
        Reading{"a first line that is a comment with commas is no CSV header",
                "# hosts, servers; printers\n0011.2233.4455 pc\n", {"2|pc|(none)|00-11-22-33-44-55"}},
        Reading{"empty", "", {}},
        Reading{"a first line whose comment holds commas and semicolons is no CSV header",
                "00:11:22:33:44:55 pc # Preis 3,50; netto\n", {"1|pc|Preis 3,50; netto|00-11-22-33-44-55"}},
        Reading{"a host name with a comma or semicolon after a MAC address",
                "00:11:22:33:44:55 pc,1\n02:00:00:00:00:01 a;b\n",
                {"1|pc,1|(none)|00-11-22-33-44-55", "2|a;b|(none)|02-00-00-00-00-01"}}));

// The window's copy in its three languages, as Ctrl+C writes it: the header
// of the column captions, each with its tab, and CR LF.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowCopyTable,
    testing::Values(
        Reading{"German, the status and a fifth text not read",
                "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n"
                "PC-1\tB\xC3\xBCro 2\t00-11-22-33-44-55\t \r\n"
                "nas\t\t02-00-00-00-00-01\t12 ms (An)\tmore\r\n",
                {"2|PC-1|B\xC3\xBCro 2|00-11-22-33-44-55", "3|nas||02-00-00-00-00-01"}},
        Reading{"English, with its caption as the window writes it",
                "Computer\tDesciption\tMAC\tPing\t\r\nPC-1\tOffice\t00-11-22-33-44-55\tNA (Off)\r\n",
                {"2|PC-1|Office|00-11-22-33-44-55"}},
        Reading{"Polish, the header in other case, LF line ends",
                "KOMPUTER\tOpis\tadres mac\tPing\t\nPC-1\tBiuro\t00-11-22-33-44-55\tB\xC5\x82\xC4\x85" "d\n",
                {"2|PC-1|Biuro|00-11-22-33-44-55"}},
        Reading{"texts exactly as they are: quotes, separators, blanks; blank lines and a second header skipped",
                "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n"
                "\"pc\" 1\t a,b; \"c\" \t 00-11-22-33-44-55 \t \r\n\r\n"
                "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n"
                "=x\t'-y\t02-00-00-00-00-01\r\n",
                {"2|\"pc\" 1| a,b; \"c\" |00-11-22-33-44-55", "5|=x|'-y|02-00-00-00-00-01"}},
        Reading{"a byte order mark, a header alone", "\xEF\xBB\xBF" "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n",
                {}},
        Reading{"CSV's names with tabs, in any order; a MAC and no more",
                "mac\tHostname\tdescription\n00-11-22-33-44-55\tpc-1\tB\xC3\xBCro\n02-00-00-00-00-01\tnas\n",
                {"2|pc-1|B\xC3\xBCro|00-11-22-33-44-55", "3|nas||02-00-00-00-00-01"}},
        Reading{"captions of two languages, no status column, blanks around them",
                "Name \t Opis\tMAC-Adresse\npc-1\td\t00-11-22-33-44-55\n", {"2|pc-1|d|00-11-22-33-44-55"}}));

TEST(TableProblems, AllAreReportedWithLineAndField) {
  const TableReading reading = ReadTable(
      "00:11:22:33:44:55 a\n"
      "00-11-22-33-44-55 b\n"
      "00:11:22:33:44 c\n"
      "zz:11:22:33:44:55 d\n"
      "00:11:22:33:44:55:66 e\n");
  EXPECT_EQ(Problems(reading),
            "line 2, field mac: 00-11-22-33-44-55 is on line 1 already\n"
            "line 3, field mac: '00:11:22:33:44' is not a MAC address: it has 10 hex digits, a MAC address has 12\n"
            "line 4, field mac: 'zz:11:22:33:44:55' is not a MAC address: 'z' is not a hex digit\n"
            "line 5, field mac: '00:11:22:33:44:55:66' is not a MAC address: it has 14 hex digits, a MAC address "
            "has 12\n");
  EXPECT_EQ(reading.problemCount, 4u);
}

TEST(TableProblems, TabLinesNeedAMacAndTheirHeaderEveryColumn) {
  EXPECT_EQ(Problems(ReadTable("Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n"
                               "pc-1\tnur eine Beschreibung\r\n"
                               "pc-2\r\n"
                               "pc-3\td\t00-11-22-33-44-5G\t \r\n")),
            "line 2: no MAC address; a line of the window's copy holds host, description, MAC address and status, "
            "separated by tabs\n"
            "line 3: no MAC address; a line of the window's copy holds host, description, MAC address and status, "
            "separated by tabs\n"
            "line 4, field mac: '00-11-22-33-44-5G' is not a MAC address: 'G' is not a hex digit\n");
  // A header of tabs that leaves out a column, or names one twice, is
  // refused as it stands, and nothing after it is read.
  for (const char* header : {"Computer\tBeschreibung\tPing\t", "Rechner\tBeschreibung\tMAC-Adresse\t",
                             "Name\tHost\tOpis\tMAC\t"}) {
    SCOPED_TRACE(header);
    // The line after the header is well formed, so the empty rows below show that reading stopped
    // at the header and not that this line was bad. The third header fails because Name and Host
    // both stand for the host column.
    const TableReading reading = ReadTable(std::string(header) + "\r\npc\td\t00-11-22-33-44-55\t \r\n");
    // A refused header still settles the format; the text is not tried again as ethers or CSV.
    EXPECT_EQ(reading.format, TableReading::Format::WindowCopy);
    std::string shown = header;
    // The message shows the header with tabs turned into blanks and the blanks at the end cut off,
    // so the first one reads 'Computer Beschreibung Ping'.
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    while (shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(Problems(reading), "line 1: the header must name the columns host (or name), description and mac, or as "
                                 "the window does Computer, Desciption and MAC, each once (it reads '" + shown + "')\n");
    EXPECT_TRUE(reading.rows.empty());
  }
  // A first line of ethers or a comment with tabs and a column's name is
  // no header.
  const TableReading ethers = ReadTable("# host\tmac\n00:11:22:33:44:55\thost\n");
  EXPECT_EQ(ethers.format, TableReading::Format::Ethers);
  EXPECT_EQ(Rows(ethers), std::vector<std::string>{"2|host|(none)|00-11-22-33-44-55"});
  EXPECT_EQ(ReadTable("00:11:22:33:44:55\tname\n").format, TableReading::Format::Ethers);
}

TEST(TableProblems, ControlCharactersBidiIncludedAreRefusedByName) {
  // In UTF-8, E2 80 AA to E2 80 AE are U+202A to U+202E, and E2 81 A6 to E2 81 A9 are U+2066 to
  // U+2069. The last row holds U+202F, U+2065 and U+206A, which lie directly outside these two
  // ranges, so a range drawn one too wide fails here.
  const TableReading reading = ReadTable(
      "host,description,mac\n"
      "pc-1\xE2\x80\xAEtxt.exe,d,02:00:00:00:00:01\n"       // RIGHT-TO-LEFT OVERRIDE
      "pc-2,\xE2\x81\xA6x\xE2\x81\xA9,02:00:00:00:00:02\n"  // an isolate, opened and closed
      "pc-3,\xE2\x80\xAA,02:00:00:00:00:03\n"               // LEFT-TO-RIGHT EMBEDDING
      "pc-4,\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA,02:00:00:00:00:04\n");  // their neighbours are text
  EXPECT_EQ(Problems(reading),
            "line 2, field host: the control character U+202E inside the text\n"
            "line 3, field description: the control character U+2066 inside the text\n"
            "line 4, field description: the control character U+202A inside the text\n");
  // One bad field drops its whole row, while the rows after it are still read.
  EXPECT_EQ(Rows(reading),
            std::vector<std::string>{"5|pc-4|\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA|02-00-00-00-00-04"});
}

// What reading keeps of a file larger than any list: the limits made small,
// to show each at work.
struct Limited {
  const char* what;
  // The cases set a single member by name, and the other limits keep their defaults, so each case
  // shows one limit at work.
  TableLimits limits;
  std::string text;
  std::string problems;  // the problems kept
  // Every problem found, also those past the limit that are no longer kept as text.
  std::size_t problemCount;
  std::size_t rows;
  friend void PrintTo(const Limited& row, std::ostream* os) { *os << row.what; }
};

class TableLimitsTable : public testing::TestWithParam<Limited> {};

TEST_P(TableLimitsTable, KeepWhatIsShownAndCountTheRest) {
  const TableReading reading = ReadTable(GetParam().text, GetParam().limits);
  EXPECT_EQ(Problems(reading), GetParam().problems);
  EXPECT_EQ(reading.problemCount, GetParam().problemCount);
  EXPECT_EQ(reading.rows.size(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TableLimitsTable,
    testing::Values(
        Limited{"the first problems kept, all counted, the good rows still read",
                {.problems = 2},
                "00:11:22:33:44:5G a\n02:00:00:00:00:01 b\n00:11 c\nd\n02:00:00:00:00:01 e\n",
                "line 1, field mac: '00:11:22:33:44:5G' is not a MAC address: 'G' is not a hex digit\n"
                "line 3, field mac: '00:11' is not a MAC address: it has 4 hex digits, a MAC address has 12\n",
                4, 1},
        Limited{"more computers than a list holds end the reading; broken ones count as computers",
                {.computers = 2},
                "02:00:00:00:00:01 a\n02:00:00:00:00:02 \x01\n02:00:00:00:00:02 dup\n02:00:00:00:00:03 c\nbroken\n",
                "line 2, field host: the control character U+0001 inside the text\n"
                "line 3, field mac: 02-00-00-00-00-02 is on line 2 already\n"
                "line 4: more than 2 computers, the most a list holds; the rest of the file is not read\n",
                3, 1},
        Limited{"the same in CSV",
                {.computers = 1},
                "host;description;mac\na;;02:00:00:00:00:01\nb;;02:00:00:00:00:02\nc;;02:00:00:00:00:03\n",
                "line 3: more than 1 computers, the most a list holds; the rest of the file is not read\n", 1, 1},
        Limited{"the same in the window's copy",
                {.computers = 1},
                "Computer\tDesciption\tMAC\tPing\t\na\t\t02-00-00-00-00-01\nb\t\t02-00-00-00-00-02\nc\n",
                "line 3: more than 1 computers, the most a list holds; the rest of the file is not read\n", 1, 1},
        Limited{"a record with more fields than allowed is a problem, the next is read",
                {.fields = 4},
                "host,description,mac\npc,d,02:00:00:00:00:01,x,y\n,,,,,,,,\npc,d,02:00:00:00:00:02\n",
                "line 2: 5 fields, more than the 4 a record may have\n"
                "line 3: 9 fields, more than the 4 a record may have\n",
                2, 1},
        Limited{"a header with more fields than allowed",
                {.fields = 3},
                "host,description,mac,status\npc,d,02:00:00:00:00:01,x\n",
                "line 1: 4 fields, more than the 3 a record may have\n", 1, 0}));

TEST(TableLimits, FollowTheListFileAndTheShownProblems) {
  // What import works to: no more computers than a list file's entries, and
  // as many problems as it names.
  const TableLimits limits;
  // This ties the default to the constant of the list file, so changing one without the other
  // fails here.
  EXPECT_EQ(limits.computers, static_cast<std::size_t>(kMaxListFileEntries));
  EXPECT_EQ(limits.problems, 20u);
}

// Export guards cells that spreadsheets run as formulas; import takes the
// guard away, and only it. A plain number is no formula and stays as it is.
TEST(FormulaGuard, GuardsWhatSpreadsheetsRunAndGivesEveryTextBack) {
  // Each pair is a text and its guarded form. The guard is one apostrophe in front, and a text
  // that already looks guarded needs it too: if '=1 were written as it is, import would take its
  // apostrophe and give back =1. So it becomes ''=1. '-5 needs none, because -5 is a plain number
  // and import leaves its apostrophe alone. A number needs a digit, and digits after an e, with
  // nothing behind: "-.", "-1e" and "-5 " are all guarded.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+49 30 1234", "'+49 30 1234"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"-x", "'-x"},
      {"--", "'--"},
      {"'=1", "''=1"},
      {"''-a", "'''-a"},
      // A digit after the sign makes no number of what follows it.
      {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
      {"-1+1", "'-1+1"},
      {"+1-1", "'+1-1"},
      {"-5 ", "'-5 "},
      {"-1e", "'-1e"},
      {"--5", "'--5"},
      {"+-5", "'+-5"},
      {"-5.2.5", "'-5.2.5"},
      {"-", "'-"},
      {"+", "'+"},
      {"-.", "'-."},
      {"'-1+1", "''-1+1"},
      // A spreadsheet skips a tab or carriage return in front and reads on.
      {"\t=1", "'\t=1"},
      {"\r-1+1", "'\r-1+1"},
      {"\t5", "'\t5"},
      // Plain numbers.
      {"-5", "-5"},
      {"+49", "+49"},
      {"-5.25", "-5.25"},
      {"1e3", "1e3"},
      {"-1E-3", "-1E-3"},
      {"+1.5e+10", "+1.5e+10"},
      {"-.5", "-.5"},
      {"-5.", "-5."},
      {"'-5", "'-5"},
      {"'+49", "'+49"},
      {"'pc", "'pc"},
      {"'", "'"},
      {"pc=1", "pc=1"},
      {" =1", " =1"},
      {"", ""},
  };
  for (const auto& [text, guarded] : table) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FormulaGuarded(text), guarded);
    // Unguarding has to be the exact inverse for the texts that were left alone as well, or import
    // would change a host or description that export never touched.
    EXPECT_EQ(FormulaUnguarded(guarded), text);
  }
}

TEST(TableExport, CsvAndEthersReadBackAsTheyWereWritten) {
  // The entries differ in what the formats can carry: one fits both, one has a blank in its host
  // name, one has no description, and one has a MAC address that is too short.
  const std::vector<ListedComputer> list = {
      {"", "pc-1", "Büro 2", "00-11-22-33-44-55", " ", ""},
      {"", "pc 2", "\"quoted\", with; separators ", "02:00:00:00:00:01", "on", ""},
      {"", "nas", "", "aabb.ccdd.eeff", " ", ""},
      {"", "broken", "x", "00-11-22", " ", ""},
  };
  const std::string csv = CsvText(list);
  // CSV writes the MAC address as the list has it, in its own notation and even when broken. Only
  // the field with quotes and a comma is quoted, its inner quotes doubled; the blank inside pc 2
  // needs no quoting.
  EXPECT_EQ(csv,
            "host,description,mac\r\n"
            "pc-1,Büro 2,00-11-22-33-44-55\r\n"
            "pc 2,\"\"\"quoted\"\", with; separators \",02:00:00:00:00:01\r\n"
            "nas,,aabb.ccdd.eeff\r\n"
            "broken,x,00-11-22\r\n");
  const TableReading fromCsv = ReadTable(csv);
  EXPECT_EQ(Problems(fromCsv), "line 5, field mac: '00-11-22' is not a MAC address: it has 6 hex digits, a MAC "
                               "address has 12\n");
  // The blank at the end of the second description survives only because the field is quoted;
  // import trims unquoted fields.
  EXPECT_EQ(Rows(fromCsv), (std::vector<std::string>{"2|pc-1|Büro 2|00-11-22-33-44-55",
                                                     "3|pc 2|\"quoted\", with; separators |02-00-00-00-00-01",
                                                     "4|nas||AA-BB-CC-DD-EE-FF"}));

  const EthersExport ethers = EthersText(list);
  // Unlike CSV, ethers output rewrites each address in lower case with colons. An empty
  // description writes no #, so nas reads back with no description instead of an empty one.
  EXPECT_EQ(ethers.text,
            "00:11:22:33:44:55 pc-1 # Büro 2\n"
            "aa:bb:cc:dd:ee:ff nas\n");
  // Entries that ethers cannot hold are left out of the text and named here with the reason, so
  // the caller can report them.
  EXPECT_EQ(ethers.skipped, (std::vector<std::string>{"'pc 2': an ethers host name is one word without #",
                                                      "broken: '00-11-22' is not a MAC address"}));
  EXPECT_EQ(Rows(ReadTable(ethers.text)),
            (std::vector<std::string>{"1|pc-1|Büro 2|00-11-22-33-44-55", "2|nas|(none)|AA-BB-CC-DD-EE-FF"}));
}

TEST(TableExport, SpreadsheetCsvFormulasAndSeparatorsReadBackAsTheyWereWritten) {
  const std::vector<ListedComputer> list = {
      {"", "=cmd|'/C'!A0", "Preis 3,50; netto", "00-11-22-33-44-55", " ", ""},
      {"", "-pc", "+49 30", "02:00:00:00:00:01", "on", ""},
      {"", "'@pc", "-5", "aabb.ccdd.eeff", " ", ""},
  };
  const std::string csv = CsvText(list, CsvStyle::Spreadsheet);
  // Guarding and quoting are separate steps. =cmd|'/C'!A0 is guarded but holds nothing that needs
  // quotes, while the semicolon in the price text needs quotes and no guard. +49 30 is guarded
  // because the blank makes it no plain number, -5 is left as it is, and '@pc gets a second
  // apostrophe so that one remains after import.
  EXPECT_EQ(csv,
            "\xEF\xBB\xBFhost;description;mac\r\n"
            "'=cmd|'/C'!A0;\"Preis 3,50; netto\";00-11-22-33-44-55\r\n"
            "'-pc;'+49 30;02:00:00:00:00:01\r\n"
            "''@pc;-5;aabb.ccdd.eeff\r\n");
  const TableReading reading = ReadTable(csv);
  EXPECT_EQ(Problems(reading), "");
  // The separator is recognised from the text, although a comma also occurs inside a description.
  EXPECT_EQ(reading.separator, ';');
  const std::vector<std::string> rows = {"2|=cmd|'/C'!A0|Preis 3,50; netto|00-11-22-33-44-55",
                                         "3|-pc|+49 30|02-00-00-00-00-01", "4|'@pc|-5|AA-BB-CC-DD-EE-FF"};
  EXPECT_EQ(Rows(reading), rows);
  // Import does not know which style wrote a file and takes guards away in both, so plain CSV has
  // to guard too: an unguarded '@pc would come back as @pc.
  EXPECT_EQ(Rows(ReadTable(CsvText(list))), rows);  // plain CSV, the same texts

  // ethers takes the descriptions whatever they hold, the first one too.
  const EthersExport ethers = EthersText(list);
  // Ethers text carries no guard: -pc and '@pc stand exactly as the list has them.
  EXPECT_EQ(ethers.text,
            "00:11:22:33:44:55 =cmd|'/C'!A0 # Preis 3,50; netto\n"
            "02:00:00:00:00:01 -pc # +49 30\n"
            "aa:bb:cc:dd:ee:ff '@pc # -5\n");
  // The first line holds both a comma and a semicolon, yet it is not taken for a CSV header,
  // because it starts with a MAC address.
  EXPECT_EQ(Problems(ReadTable(ethers.text)), "");
}

}  // namespace
