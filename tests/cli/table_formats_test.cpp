// Reading and writing the outside formats: one table per format of what a
// file means, and export read back by import.
#include "table_formats.h"

#include <gtest/gtest.h>

namespace {

// A row as "line|host|description|MAC", the description "(none)" when the
// row has none.
std::string Show(const TableRow& row) {
  return std::to_string(row.line) + "|" + row.host + "|" + row.description.value_or("(none)") + "|" +
         FormatMacDashes(row.mac);
}

std::vector<std::string> Rows(const TableReading& reading) {
  std::vector<std::string> rows;
  for (const auto& row : reading.rows) rows.push_back(Show(row));
  return rows;
}

std::string Problems(const TableReading& reading) {
  std::string text;
  for (const auto& problem : reading.problems) text += ProblemText(problem) + "\n";
  return text;
}

struct Reading {
  const char* what;
  std::string text;
  std::vector<std::string> rows;
  friend void PrintTo(const Reading& row, std::ostream* os) { *os << row.what; }
};

class CsvTable : public testing::TestWithParam<Reading> {};
class EthersTable : public testing::TestWithParam<Reading> {};

TEST_P(CsvTable, ReadsEveryRecord) {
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
        Reading{"a header alone", "host,description,mac\r\n", {}}));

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
        Reading{"empty", "", {}}));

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
}

TEST(TableExport, CsvAndEthersReadBackAsTheyWereWritten) {
  const std::vector<ListedComputer> list = {
      {"", "pc-1", "Büro 2", "00-11-22-33-44-55", " ", ""},
      {"", "pc 2", "\"quoted\", with; separators ", "02:00:00:00:00:01", "on", ""},
      {"", "nas", "", "aabb.ccdd.eeff", " ", ""},
      {"", "broken", "x", "00-11-22", " ", ""},
  };
  const std::string csv = CsvText(list);
  EXPECT_EQ(csv,
            "host,description,mac\r\n"
            "pc-1,Büro 2,00-11-22-33-44-55\r\n"
            "pc 2,\"\"\"quoted\"\", with; separators \",02:00:00:00:00:01\r\n"
            "nas,,aabb.ccdd.eeff\r\n"
            "broken,x,00-11-22\r\n");
  const TableReading fromCsv = ReadTable(csv);
  EXPECT_EQ(Problems(fromCsv), "line 5, field mac: '00-11-22' is not a MAC address: it has 6 hex digits, a MAC "
                               "address has 12\n");
  EXPECT_EQ(Rows(fromCsv), (std::vector<std::string>{"2|pc-1|Büro 2|00-11-22-33-44-55",
                                                     "3|pc 2|\"quoted\", with; separators |02-00-00-00-00-01",
                                                     "4|nas||AA-BB-CC-DD-EE-FF"}));

  const EthersExport ethers = EthersText(list);
  EXPECT_EQ(ethers.text,
            "00:11:22:33:44:55 pc-1 # Büro 2\n"
            "aa:bb:cc:dd:ee:ff nas\n");
  EXPECT_EQ(ethers.skipped, (std::vector<std::string>{"'pc 2': an ethers host name is one word without #",
                                                      "broken: '00-11-22' is not a MAC address"}));
  EXPECT_EQ(Rows(ReadTable(ethers.text)),
            (std::vector<std::string>{"1|pc-1|Büro 2|00-11-22-33-44-55", "2|nas|(none)|AA-BB-CC-DD-EE-FF"}));
}

}  // namespace
