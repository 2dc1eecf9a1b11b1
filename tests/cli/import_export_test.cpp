// SPDX-License-Identifier: GPL-3.0-or-later
// import and export on list files on disk: merges by MAC address in every
// format, spreadsheet files and the window's own copy, round trips, the plan
// as JSON, every kind of bad input refused whole, and files larger than any
// list.
#include "cli_test_support.h"
#include "list/file/list_file_format.h"
#include "list/model/clipboard_text.h"
#include "list/model/computer_list.h"
#include "list/texts/language_table.h"
#include "terminal_trouble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

// Texts in windows-1252, as the tests' German locale has it.
const QList<ComputerEntry> kStart = {
    {"pc-1", {"B\xFCro 2", "00:11:22:33:44:55", "12 ms (An)"}, CheckedMark::Unset},
    {"printer", {"Flur", "02-00-00-00-00-01", "NA (Aus)", "a fifth text"}, CheckedMark::Unset},
    {"nas", {"Keller", "aabb.ccdd.eeff", " "}, CheckedMark::Unset},
};

// Gives each test a temporary folder of its own and the helpers that put a list or an input file
// there and read bytes back. The usual path is WriteList for the list under test, WriteFile for
// the input, Cli to run a command on both, and then Bytes to compare the list with a copy read
// earlier or with ListBytes of the expected entries. File names can repeat between tests, since
// GoogleTest builds a new fixture object for each one.
class ImportExportTest : public testing::Test {
protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no command runs on paths of a
  // folder that could not be made.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

  std::string WriteList(const QList<ComputerEntry>& entries, const char* name = "MAC.ini") {
    WriteEntries(entries, dir_.filePath(name));
    return Path(name);
  }

  // The bytes the window's writer makes of these entries.
  QByteArray ListBytes(const QList<ComputerEntry>& entries) {
    // The expected bytes go to a file name of their own, so working them out leaves the MAC.ini
    // under test alone.
    WriteList(entries, "expected.ini");
    return Bytes(Path("expected.ini"));
  }

  // The file is opened without QIODevice::Text and its length comes from the string, so CR LF, a
  // lone LF and NUL bytes reach the disk as the test wrote them. WriteOnly truncates, so a name
  // used again, such as "exported" in a loop, holds just the new bytes. QFile closes on return, so
  // the content is on disk before a command opens the path.
  std::string WriteFile(const char* name, const std::string& bytes) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return Path(name);
  }

  // A file that cannot be opened gives "(missing)" instead of an empty array, so a list that has
  // vanished does not compare equal to an empty one.
  static QByteArray Bytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  }

  // Its destructor deletes the folder with everything in it, so the returned paths are good only
  // while the test runs.
  QTemporaryDir dir_;
};

TEST_F(ImportExportTest, CsvAndEthersMergeByMacAndLeaveTheOtherEntriesAsTheyWere) {
  // Of the three rows below, 001122334455 finds pc-1, stored as 00:11:22:33:44:55, and
  // AA-BB-CC-DD-EE-FF finds nas, stored as aabb.ccdd.eeff, because notation does not count in the
  // match. nas has the same texts and is left unchanged, while 02:00:00:00:00:02 is not in the
  // list and is added.
  const std::string list = WriteList(kStart);
  // A German spreadsheet's CSV: semicolons, CR LF, a byte order mark. pc-1
  // is written in another notation, lower case, with a new host name.
  const std::string csv = WriteFile("in.csv",
                                    "\xEF\xBB\xBFhost;description;mac\r\n"
                                    "workstation;B\xC3\xBCro 3;001122334455\r\n"
                                    "nas;Keller;AA-BB-CC-DD-EE-FF\r\n"
                                    "laptop;\"Au\xC3\x9F" "endienst; mobil\";02:00:00:00:00:02\r\n");
  CliRun run = Cli({"import", "--file", list, csv});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "");
  // The unchanged nas appears just in the totals, not as a line of its own. An update line shows
  // the new host, description and MAC, then the old host and description.
  EXPECT_EQ(run.out,
            "update\tworkstation\tBüro 3\t00-11-22-33-44-55\tpc-1\tBüro 2\n"
            "add\tlaptop\tAußendienst; mobil\t02-00-00-00-00-02\n"
            "1 new, 1 changed, 1 unchanged: written to " + list + "\n");
  QList<ComputerEntry> expected = kStart;
  // Only the host and the description change. The updated entry keeps its MAC in the notation the
  // list had, 00:11:22:33:44:55, and its status "12 ms (An)".
  expected[0].SetCaption("workstation");
  expected[0].SetSubItem(0, "B\xFCro 3");
  // A new entry gets its MAC in the form with hyphens and a single space as status. The literal is
  // split after \xDF because the e that follows is a hex digit and would be read as part of the
  // escape.
  expected.append({"laptop", {"Au\xDF" "endienst; mobil", "02-00-00-00-00-02", " "}, CheckedMark::Unset});
  // Both sides are compared as hex text, so a failure shows which bytes differ even where they are
  // windows-1252 or control bytes.
  EXPECT_EQ(Bytes(list).toHex(' ').toStdString(), ListBytes(expected).toHex(' ').toStdString());

  // ethers: a line without a comment keeps the entry's description.
  const std::string ethers = WriteFile("ethers",
                                       "# from the DHCP server\n"
                                       "2:0:0:0:0:1\tlaserjet\n"
                                       "02:00:00:00:00:03 tablet # Wohnzimmer\n");
  // Addresses in the ethers file may leave out leading zeros: 2:0:0:0:0:1 finds the printer's
  // 02-00-00-00-00-01. The totals count the lines of the file, not the entries of the list, so the
  // entries this file does not mention give 0 unchanged.
  run = Cli({"import", "--file", list, ethers});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  EXPECT_EQ(run.out,
            "update\tlaserjet\tFlur\t02-00-00-00-00-01\tprinter\tFlur\n"
            "add\ttablet\tWohnzimmer\t02-00-00-00-00-03\n"
            "1 new, 1 changed, 0 unchanged: written to " + list + "\n");
  expected[1].SetCaption("laserjet");
  expected.append({"tablet", {"Wohnzimmer", "02-00-00-00-00-03", " "}, CheckedMark::Unset});
  EXPECT_EQ(Bytes(list).toHex(' ').toStdString(), ListBytes(expected).toHex(' ').toStdString());
}

TEST_F(ImportExportTest, DryRunShowsTheChangesAndWritesNothing) {
  const std::string list = WriteList(kStart);
  const QByteArray before = Bytes(list);
  // The time of the last change is kept as well as the bytes, since a rewrite with the same
  // content would pass a comparison of bytes alone.
  const QDateTime modified = QFileInfo(QString::fromStdString(list)).lastModified();
  CliRun run = Cli({"import", "--dry-run", "--file", list,
                 WriteFile("in", "00:11:22:33:44:55 renamed\n02:00:00:00:00:09 new # neu\n")});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  EXPECT_EQ(run.out,
            "update\trenamed\tBüro 2\t00-11-22-33-44-55\tpc-1\tBüro 2\n"
            "add\tnew\tneu\t02-00-00-00-00-09\n"
            "1 new, 1 changed, 0 unchanged: nothing written (--dry-run)\n");
  EXPECT_EQ(Bytes(list), before);
  EXPECT_EQ(QFileInfo(QString::fromStdString(list)).lastModified(), modified);
}

TEST_F(ImportExportTest, ExportThenImportRoundTripsInBothFormats) {
  const std::string list = WriteList(kStart);
  const QByteArray before = Bytes(list);
  // Both formats start from the same list. That holds because importing an export into its own
  // list writes nothing, which the loop checks before the next format has its turn.
  for (const char* format : {"--csv", "--ethers"}) {
    SCOPED_TRACE(format);
    CliRun exported = Cli({"export", format, "--file", list});
    ASSERT_EQ(exported.exitStatus, kExitSuccess) << exported.err;
    const std::string file = WriteFile("exported", exported.out);

    // Into the list it came from: nothing to change, nothing written.
    CliRun again = Cli({"import", "--file", list, file});
    EXPECT_EQ(again.exitStatus, kExitSuccess) << again.err;
    EXPECT_EQ(again.out, "0 new, 0 changed, 3 unchanged: nothing to write\n");
    EXPECT_EQ(Bytes(list), before);

    // Into an empty list: the same computers, MACs in the list's own form.
    const std::string fresh = Path("fresh.ini");
    // Without this the second format would meet the computers that the first one imported, and the
    // listing below would pass even if nothing had been read. In the first round there is no file
    // to remove, and the result is ignored. Import accepts a list path that does not exist yet and
    // creates the list.
    QFile::remove(QString::fromStdString(fresh));
    CliRun imported = Cli({"import", "--file", fresh, file});
    EXPECT_EQ(imported.exitStatus, kExitSuccess) << imported.err;
    // Neither format carries the status, so "12 ms (An)" and "NA (Aus)" come back as a single
    // space. The MACs are new to this list and so take the form with hyphens, whatever notation
    // the export held.
    EXPECT_EQ(Cli({"list", "--file", fresh}).out,
              "pc-1\tBüro 2\t00-11-22-33-44-55\t \n"
              "printer\tFlur\t02-00-00-00-00-01\t \n"
              "nas\tKeller\tAA-BB-CC-DD-EE-FF\t \n");
  }
  // CSV export writes each MAC in the notation the list has, so three notations stand side by side
  // here. The ethers export writes colons instead.
  EXPECT_EQ(Cli({"export", "--csv", "--file", list}).out,
            "host,description,mac\r\n"
            "pc-1,Büro 2,00:11:22:33:44:55\r\n"
            "printer,Flur,02-00-00-00-00-01\r\n"
            "nas,Keller,aabb.ccdd.eeff\r\n");
}

TEST_F(ImportExportTest, EthersExportNamesTheEntriesItCannotWrite) {
  const std::string list = WriteList({{"pc-1", {"d", "00-11-22-33-44-55", " "}},
                                      {"two words", {"d", "02-00-00-00-00-01", " "}},
                                      {"typo", {"d", "00-11-22-33-44-5G", " "}}});
  // One entry of three can be written. The export goes on past the other two, names each on
  // standard error with its reason, and reports the partial result through the exit status, so
  // standard output stays a valid ethers file.
  CliRun run = Cli({"export", "--ethers", "--file", list});
  EXPECT_EQ(run.exitStatus, kExitSomeFailed);
  EXPECT_EQ(run.out, "00:11:22:33:44:55 pc-1 # d\n");
  EXPECT_EQ(run.err,
            "kelvano-cli: not exported: 'two words': an ethers host name is one word without #\n"
            "kelvano-cli: not exported: typo: '00-11-22-33-44-5G' is not a MAC address\n");
}

// One row of the table of refused inputs: the file's content and the complaint it must bring.
struct BadInput {
  const char* what;
  // A std::string and not a char pointer, because the UTF-16 row holds NUL bytes that would end a
  // C string early.
  std::string bytes;
  const char* complaint;  // the start of the first complaint after "kelvano-cli: <file>: "
  // GoogleTest finds this through the argument's type and uses it to print the parameter. A
  // failing row is then named by its description and not by a dump of its bytes.
  friend void PrintTo(const BadInput& row, std::ostream* os) { *os << row.what; }
};

// WithParamInterface adds just the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one ImportExportTest already derives from.
class ImportRefuses : public ImportExportTest, public testing::WithParamInterface<BadInput> {};

TEST_P(ImportRefuses, NamesTheLineOrFieldWritesNothingAndExitsWithTwo) {
  const std::string list = WriteList(kStart);
  const QByteArray before = Bytes(list);
  const std::string file = WriteFile("bad", GetParam().bytes);
  CliRun run = Cli({"import", "--file", list, file});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.out, "");
  // With a start position of 0, rfind can match only at the very beginning, so this tests for a
  // prefix. A row may therefore stop its complaint early, as "write it as" does for the mixed
  // separators.
  EXPECT_EQ(run.err.rfind("kelvano-cli: " + file + ": " + GetParam().complaint, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("kelvano-cli: nothing imported; the list is unchanged\n"), std::string::npos) << run.err;
  EXPECT_EQ(Bytes(list), before);
}

const std::string kHeader = "host,description,mac\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ImportRefuses,
    testing::Values(
        BadInput{"an unterminated quote", kHeader + "pc,\"B\xC3\xBCro,00:11:22:33:44:55\n",
                 "line 2, field description: the quote opened on this line is not closed"},
        BadInput{"text after a closing quote", kHeader + "pc,\"a\"b,00:11:22:33:44:55\n",
                 "line 2, field description: text after the closing quote"},
        BadInput{"a quote inside an unquoted field", kHeader + "p\"c,a,00:11:22:33:44:55\n",
                 "line 2, field host: a quote inside a text that does not start with one"},
        BadInput{"a line break inside quotes", kHeader + "pc,\"two\r\nlines\",00:11:22:33:44:55\r\n",
                 "line 2, field description: a line break inside the text"},
        BadInput{"a line break that splits a record", kHeader + "pc,Büro\n,00:11:22:33:44:55\n",
                 "line 2: 2 fields, but the header has 3"},
        BadInput{"a header without the columns", "name;mac\npc;00:11:22:33:44:55\n",
                 "line 1: the header must name the columns host (or name), description and mac, or as the window does "
                 "Computer, Desciption and MAC, each once (it reads "
                 "'name;mac')"},
        BadInput{"a CSV file in windows-1252", "host;description;mac\r\npc;B\xFCro;00:11:22:33:44:55\r\n",
                 "line 2: not UTF-8 text"},
        BadInput{"UTF-16", std::string("\xFF\xFEh\0o\0", 6), "line 1: UTF-16 text; save the file as UTF-8"},
        BadInput{"a control character", kHeader + "pc,a\x01" "b,00:11:22:33:44:55\n",
                 "line 2, field description: the control character U+0001 inside the text"},
        BadInput{"a bad hex digit", "00:11:22:33:44:5G pc\n",
                 "line 1, field mac: '00:11:22:33:44:5G' is not a MAC address: 'G' is not a hex digit"},
        BadInput{"too few digits", kHeader + "pc,d,00-11-22-33-44\n",
                 "line 2, field mac: '00-11-22-33-44' is not a MAC address: it has 10 hex digits"},
        BadInput{"too many digits", "0011.2233.4455.6677 pc\n",
                 "line 1, field mac: '0011.2233.4455.6677' is not a MAC address: it has 16 hex digits"},
        BadInput{"mixed separators", "00:11-22:33:44:55 pc\n",
                 "line 1, field mac: '00:11-22:33:44:55' is not a MAC address: write it as"},
        BadInput{"the broadcast address", kHeader + "all,d,ff:ff:ff:ff:ff:ff\n",
                 "line 2, field mac: FF-FF-FF-FF-FF-FF is the broadcast address, not one computer's"},
        BadInput{"a multicast address", "# IPv4 multicast\n01:00:5e:00:00:fb mdns\n",
                 "line 2, field mac: 01-00-5E-00-00-FB is a multicast address (its first byte is odd)"},
        BadInput{"the same MAC twice", "00:11:22:33:44:55 a\n001122334455 b\n",
                 "line 2, field mac: 00-11-22-33-44-55 is on line 1 already"},
        BadInput{"no host name", kHeader + " ,d,00:11:22:33:44:55\n", "line 2, field host: empty"},
        BadInput{"an ethers line without a host", "00:11:22:33:44:55\n",
                 "line 1, field host: missing; an ethers line holds a MAC address and a host name"},
        BadInput{"a character the code page lacks", "00:11:22:33:44:55 \xC5\x82odz\n",
                 "line 1, field host: '\xC5\x82' is not in the list's code page windows-1252"},
        BadInput{"a text longer than the list keeps", kHeader + "pc," + std::string(2050, 'x') + ",00:11:22:33:44:55\n",
                 "line 2, field description: longer than the 2049 bytes the list keeps"},
        BadInput{"a bidi control, never echoed", kHeader + "pc\xE2\x80\xAE" "exe.txt,d,00:11:22:33:44:55\n",
                 "line 2, field host: the control character U+202E inside the text"},
        BadInput{"a line of the window's copy without its MAC address",
                 "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\npc\tBeschreibung\r\n",
                 "line 2: no MAC address; a line of the window's copy holds host, description, MAC address"},
        BadInput{"a record of more fields than any spreadsheet of computers has", kHeader + std::string(1000, ',') + "\n",
                 "line 2: 1001 fields, more than the 1000 a record may have"}));

TEST_F(ImportExportTest, RefusesHugeFilesUnreadAndFilesThatAreNotThere) {
  const std::string list = WriteList(kStart);
  const QByteArray before = Bytes(list);
  // A sparse file: its size says it all, and reading it would take long.
  const std::string huge = Path("huge.csv");
  {
    QFile file(QString::fromStdString(huge));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit: 16 * 1024 * 1024 + 1 = 16777217. The enclosing block closes the
    // file before the command looks at its size.
    ASSERT_TRUE(file.resize(qint64(16) * 1024 * 1024 + 1));
  }
  CliRun run = Cli({"import", "--file", list, huge});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.err, "kelvano-cli: " + huge + ": larger than the 16 MiB that import reads; nothing imported\n");

  // An input file that does not exist is an error, unlike a list that does not exist, which import
  // creates.
  run = Cli({"import", "--file", list, Path("none.csv")});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.err, "kelvano-cli: " + Path("none.csv") + ": no such file or folder\n");
  EXPECT_EQ(Bytes(list), before);
}

// A list cut short, in either format: damaged. import says where, writes
// nothing and makes no other file.
TEST_F(ImportExportTest, ADamagedListFileOfEitherFormatIsNotWrittenOver) {
  WriteList(kStart);
  const QByteArray whole = Bytes(Path("MAC.ini"));
  // Two entries in the older format, the second cut inside its description.
  const QByteArray older = QByteArray("Tpc-1") + '\0' + "B\xFCro 2" + '\0' + "00-11-22-33-44-55" + '\0' + " " +
                           '\x01' + "Fnas" + '\0' + "Kel";
  const std::string in = WriteFile("in", "02:00:00:00:00:05 new\n");
  // The first case is the current format without its last five bytes. In the older one the NULs
  // are added as single characters, since a literal appended as a C string ends at its first NUL,
  // and '\x01' stands apart from "Fnas" because the F would extend the escape.
  for (const QByteArray& damaged : {whole.left(whole.size() - 5), older}) {
    SCOPED_TRACE(damaged.left(10).toStdString());
    const std::string list = WriteFile("damaged.ini", damaged.toStdString());
    // Taken once both the damaged list and the input exist and before the first import, so a
    // backup or temporary file left behind by either run shows up as a difference. Hidden files
    // are included for the same reason.
    const QStringList files = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const bool dryRun : {true, false}) {
      std::vector<std::string> args = {"import", "--file", list, in};
      // Inserted at index 1, after the command name: import --dry-run --file, then the list and
      // the input. The dry run must refuse a damaged list as the real one does.
      if (dryRun) args.insert(args.begin() + 1, "--dry-run");
      CliRun run = Cli(args);
      EXPECT_EQ(run.exitStatus, kExitUsage);
      EXPECT_NE(run.err.find("The file " + list + " is damaged: it ends inside entry "), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Bytes(list), damaged);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), files);
  }
}

// --- Spreadsheets and the window's copy -----------------------------------------

TEST_F(ImportExportTest, SpreadsheetRowsOfSeparatorsAreSkipped) {
  // As a German spreadsheet saves a table with empty rows between.
  const std::string list = WriteList(kStart);
  const std::string csv = WriteFile("excel.csv",
                                    "\xEF\xBB\xBFhost;description;mac\r\n"
                                    ";;\r\n"
                                    "tablet;Wohnzimmer;02-00-00-00-00-03\r\n"
                                    ";;\r\n"
                                    ";;\r\n");
  // The rows of bare separators are neither counted nor reported as having an empty host or MAC,
  // so just the tablet appears in the totals.
  const CliRun run = Cli({"import", "--file", list, csv});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  EXPECT_EQ(run.out, "add\ttablet\tWohnzimmer\t02-00-00-00-00-03\n1 new, 0 changed, 0 unchanged: written to " + list +
                         "\n");
}

// The window's Ctrl+C text in each of its languages: the header of that
// language's captions, then host, description, MAC and status.
struct WindowCopy {
  // The language number handed to LanguageString to look up the captions.
  int language;
  const char* header;  // the header line as the window writes it
};

class ImportWindowCopy : public ImportExportTest, public testing::WithParamInterface<WindowCopy> {};

TEST_P(ImportWindowCopy, ImportsWhatTheWindowCopied) {
  // The copy as the window makes it, of a list with a changed and a new
  // computer; its status column is not read.
  ComputerList window;
  // The captions are read from consecutive text numbers starting at kTextColumnComputer, in the
  // order of the columns. This test depends on that order staying the same in the language table.
  std::array<QString, ComputerList::kColumnCount> captions;
  for (int column = 0; column < ComputerList::kColumnCount; ++column)
    captions[static_cast<std::size_t>(column)] = LanguageString(GetParam().language, kTextColumnComputer + column);
  window.SetColumnCaptions(captions);
  // The quotes and the comma must come back as plain text, although a quote in the middle of an
  // unquoted CSV field is refused. The second computer has an empty description, and its fifth
  // text is not imported.
  window.Append({"workstation", {"B\xFCro \"3\", oben", "00-11-22-33-44-55", "12 ms (An)"}});
  window.Append({"laptop", {"", "02-00-00-00-00-02", "NA (Aus)", "a fifth text"}});
  const std::string copy = ClipboardText(window).toStdString();
  // Checked before the import, so a caption changed in the language table fails here with a clear
  // cause. The + 1 takes in the line feed, as the expected header ends with a tab and CR LF.
  ASSERT_EQ(copy.substr(0, copy.find('\n') + 1), GetParam().header);

  const std::string list = WriteList(kStart);
  const CliRun run = Cli({"import", "--file", list, WriteFile("copy.txt", copy)});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  EXPECT_EQ(run.out,
            "update\tworkstation\tB\xC3\xBCro \"3\", oben\t00-11-22-33-44-55\tpc-1\tB\xC3\xBCro 2\n"
            "add\tlaptop\t\t02-00-00-00-00-02\n"
            "1 new, 1 changed, 0 unchanged: written to " + list + "\n");
  // The laptop shows that the status is not read: the copy says "NA (Aus)", but the new entry has
  // a single space. The printer and nas are not in the copy and stay as they were, so import does
  // not remove entries.
  EXPECT_EQ(Cli({"list", "--file", list}).out,
            "workstation\tB\xC3\xBCro \"3\", oben\t00:11:22:33:44:55\t12 ms (An)\n"
            "printer\tFlur\t02-00-00-00-00-01\tNA (Aus)\n"
            "nas\tKeller\taabb.ccdd.eeff\t \n"
            "laptop\t\t02-00-00-00-00-02\t \n");
}

// The headers are compared letter for letter with what the window writes, "Desciption" included,
// so a row here changes only together with the window's texts.
INSTANTIATE_TEST_SUITE_P(Languages, ImportWindowCopy,
                         testing::Values(WindowCopy{0, "Computer\tBeschreibung\tMAC-Adresse\tPing\t\r\n"},
                                         WindowCopy{1, "Computer\tDesciption\tMAC\tPing\t\r\n"},
                                         WindowCopy{2, "Komputer\tOpis\tAdres MAC\tPing\t\r\n"}));

// The issue's lab: a German spreadsheet made from the window's columns,
// its host column called Name, imported with the list named before the
// command, as git and ip take their options.
TEST_F(ImportExportTest, ImportsASpreadsheetWithTheWindowsGermanColumns) {
  const std::string list = WriteList(kStart);
  // There is no byte order mark here, so the semicolons must be recognised without one.
  const std::string csv = WriteFile("lab40.csv",
                                    "Name;Beschreibung;MAC-Adresse\r\n"
                                    "workstation;B\xC3\xBCro 3;00-11-22-33-44-55\r\n"
                                    "pc-40;Labor 40;02-00-00-00-00-40\r\n");
  const CliRun run = Cli({"-f", list, "import", csv});
  EXPECT_EQ(run.exitStatus, kExitSuccess) << run.err;
  EXPECT_EQ(run.out,
            "update\tworkstation\tB\xC3\xBCro 3\t00-11-22-33-44-55\tpc-1\tB\xC3\xBCro 2\n"
            "add\tpc-40\tLabor 40\t02-00-00-00-00-40\n"
            "1 new, 1 changed, 0 unchanged: written to " + list + "\n");
}

TEST_F(ImportExportTest, SpreadsheetExportOpensWithSemicolonsAndReadsBack) {
  const std::string list = WriteList(kStart);
  const QByteArray before = Bytes(list);
  const CliRun exported = Cli({"export", "--csv", "--spreadsheet", "--file", list});
  ASSERT_EQ(exported.exitStatus, kExitSuccess) << exported.err;
  // This form differs from plain --csv in two ways: it opens with a UTF-8 byte order mark and
  // separates with semicolons. The line ends and the MAC notations are the same.
  EXPECT_EQ(exported.out,
            "\xEF\xBB\xBFhost;description;mac\r\n"
            "pc-1;B\xC3\xBCro 2;00:11:22:33:44:55\r\n"
            "printer;Flur;02-00-00-00-00-01\r\n"
            "nas;Keller;aabb.ccdd.eeff\r\n");
  const std::string file = WriteFile("for-excel.csv", exported.out);
  EXPECT_EQ(Cli({"import", "--file", list, file}).out, "0 new, 0 changed, 3 unchanged: nothing to write\n");
  EXPECT_EQ(Bytes(list), before);
  const std::string fresh = Path("fresh.ini");
  EXPECT_EQ(Cli({"import", "--file", fresh, file}).exitStatus, kExitSuccess);
  EXPECT_EQ(Cli({"list", "--file", fresh}).out,
            "pc-1\tB\xC3\xBCro 2\t00-11-22-33-44-55\t \n"
            "printer\tFlur\t02-00-00-00-00-01\t \n"
            "nas\tKeller\tAA-BB-CC-DD-EE-FF\t \n");
}

TEST_F(ImportExportTest, FormulasAndSeparatorsSurviveExportAndImportInEveryFormat) {
  // Texts a spreadsheet would run, and descriptions with the separators of
  // CSV, first in the list where a reader decides the format.
  const QList<ComputerEntry> entries = {
      {"=HYPERLINK(\"x\")", {"Preis 3,50; netto # Lager", "00-11-22-33-44-55", " "}},
      {"+49", {"@SUM(A1)", "02-00-00-00-00-01", " "}},
      {"-pc", {"'=schon", "02-00-00-00-00-02", " "}},
      {"-5", {"-", "02-00-00-00-00-03", " "}},
      {"-1+1", {"-2+3+cmd|' /C calc'!A0", "02-00-00-00-00-04", " "}},
      {"-5.25", {"1e3", "02-00-00-00-00-05", " "}},
  };
  const std::string list = WriteList(entries);
  const CliRun csv = Cli({"export", "--csv", "--file", list});
  // An apostrophe goes before texts that start with = or @, and before those that start with - but
  // are not a number: -pc becomes '-pc, while -5, -5.25 and +49 stay. A text that already reads
  // '=schon gets a second apostrophe; otherwise the import, which takes one off, would return
  // =schon. Double quotes go only around the fields with a comma or a quote in them.
  EXPECT_EQ(csv.out,
            "host,description,mac\r\n"
            "\"'=HYPERLINK(\"\"x\"\")\",\"Preis 3,50; netto # Lager\",00-11-22-33-44-55\r\n"
            "+49,'@SUM(A1),02-00-00-00-00-01\r\n"
            "'-pc,''=schon,02-00-00-00-00-02\r\n"
            "-5,'-,02-00-00-00-00-03\r\n"
            "'-1+1,'-2+3+cmd|' /C calc'!A0,02-00-00-00-00-04\r\n"
            "-5.25,1e3,02-00-00-00-00-05\r\n");
  const CliRun spreadsheet = Cli({"export", "--spreadsheet", "--file", list});
  // The search text begins with the CR LF of the row before, so the host is matched from its first
  // character and a missing or doubled apostrophe is noticed.
  EXPECT_NE(spreadsheet.out.find("\r\n'-1+1;'-2+3+cmd|' /C calc'!A0;02-00-00-00-00-04\r\n"
                                 "-5.25;1e3;02-00-00-00-00-05\r\n"),
            std::string::npos)
      << spreadsheet.out;
  // The list's own output can serve as the expected value because its entries already have MACs
  // with hyphens and a single space as status, which is what import gives to new entries.
  const std::string expected = Cli({"list", "--file", list}).out;
  // Every host above is one word without #, so the ethers export can write all six and exits with
  // success. The # inside the first description must also survive, though it is the sign that
  // starts an ethers comment.
  for (const char* format : {"--csv", "--spreadsheet", "--ethers"}) {
    SCOPED_TRACE(format);
    const CliRun exported = Cli({"export", format, "--file", list});
    ASSERT_EQ(exported.exitStatus, kExitSuccess) << exported.err;
    const std::string fresh = Path("fresh.ini");
    QFile::remove(QString::fromStdString(fresh));
    const CliRun imported = Cli({"import", "--file", fresh, WriteFile("exported", exported.out)});
    EXPECT_EQ(imported.exitStatus, kExitSuccess) << imported.err;
    EXPECT_EQ(Cli({"list", "--file", fresh}).out, expected);
  }
}

// --- The plan as JSON ------------------------------------------------------------

QJsonArray JsonOf(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  // The error has to be checked here, because array() returns an empty array both for text that
  // does not parse and for a document that is not an array.
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document.array();
}

TEST_F(ImportExportTest, JsonShowsWhatIsAddedUpdatedAndLeftWithAndWithoutDryRun) {
  const std::string file = WriteFile("in.csv",
                                     "host,description,mac\n"
                                     "nas,Keller,aa:bb:cc:dd:ee:ff\n"
                                     "laptop,mobil,02:00:00:00:00:02\n"
                                     "workstation,B\xC3\xBCro 3,00:11:22:33:44:55\n");
  const QJsonArray expected = JsonOf(R"([
    {"change": "update", "line": 4, "host": "workstation", "description": "Büro 3", "mac": "00-11-22-33-44-55",
     "oldHost": "pc-1", "oldDescription": "Büro 2"},
    {"change": "add", "line": 3, "host": "laptop", "description": "mobil", "mac": "02-00-00-00-00-02",
     "oldHost": null, "oldDescription": null},
    {"change": "unchanged", "line": 2, "host": "nas", "description": "Keller", "mac": "AA-BB-CC-DD-EE-FF",
     "oldHost": null, "oldDescription": null}])");

  const std::string list = WriteList(kStart);
  const QByteArray before = Bytes(list);
  // The dry run comes first because it leaves the list as it was, so the real import below must
  // report the very same plan.
  const CliRun dryRun = Cli({"import", "--json", "--dry-run", "--file", list, file});
  EXPECT_EQ(dryRun.exitStatus, kExitSuccess) << dryRun.err;
  EXPECT_EQ(dryRun.err, "");
  EXPECT_EQ(JsonOf(dryRun.out), expected) << dryRun.out;
  EXPECT_EQ(Bytes(list), before);

  const CliRun written = Cli({"import", "--json", "--file", list, file});
  EXPECT_EQ(written.exitStatus, kExitSuccess) << written.err;
  EXPECT_EQ(JsonOf(written.out), expected) << written.out;
  EXPECT_NE(Bytes(list), before);

  // Again: everything is left as it is, and an ethers line without a
  // comment shows the description the entry keeps.
  const CliRun again = Cli({"import", "--json", "--file", list, WriteFile("ethers", "02:00:00:00:00:02 laptop\n")});
  EXPECT_EQ(again.exitStatus, kExitSuccess) << again.err;
  EXPECT_EQ(JsonOf(again.out), JsonOf(R"([{"change": "unchanged", "line": 1, "host": "laptop", "description": "mobil",
      "mac": "02-00-00-00-00-02", "oldHost": null, "oldDescription": null}])"));
  // Compared as text and not through JsonOf, which would give an empty array for other output too.
  // An empty input file is no error and has an empty plan.
  EXPECT_EQ(Cli({"import", "--json", "--file", list, WriteFile("empty", "")}).out, "[]\n");

  // A file with problems: they go to standard error as always, nothing to
  // standard output.
  const CliRun refused = Cli({"import", "--json", "--file", list, WriteFile("bad", "00:11 pc\n")});
  EXPECT_EQ(refused.exitStatus, kExitUsage);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("line 1, field mac"), std::string::npos) << refused.err;
}

// --- Files larger than any list --------------------------------------------------

TEST_F(ImportExportTest, MoreComputersThanAListHoldsAreRefusedWhileReading) {
  const std::string list = WriteList(kStart);
  const QByteArray before = Bytes(list);
  std::string text;
  // The <= makes one line more than a list can hold, so the complaint must fall on line
  // kMaxListFileEntries + 1.
  for (int i = 0; i <= kMaxListFileEntries; ++i) {
    char line[40];
    // The index is spread over the last three bytes, so 258 gives 02:00:00:00:01:02. Each line has
    // an address of its own, and no complaint about a repeated MAC gets in before the limit is
    // reached.
    std::snprintf(line, sizeof line, "02:00:00:%02x:%02x:%02x h\n", i >> 16 & 0xFF, i >> 8 & 0xFF, i & 0xFF);
    text += line;
  }
  const std::string file = WriteFile("many", text);
  const CliRun run = Cli({"import", "--file", list, file});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kelvano-cli: " + file + ": line " + std::to_string(kMaxListFileEntries + 1) + ": more than " +
                         std::to_string(kMaxListFileEntries) +
                         " computers, the most a list holds; the rest of the file is not read\n"
                         "kelvano-cli: nothing imported; the list is unchanged\n");
  EXPECT_EQ(Bytes(list), before);
}

TEST_F(ImportExportTest, TheFirstTwentyProblemsOfEitherKindAreNamedAndTheRestCounted) {
  // Problems of the reading (a MAC) and of the list's code page (a
  // character windows-1252 lacks, found after the reading) take turns: the
  // first twenty by line are named, in line order.
  const std::string list = WriteList(kStart);
  std::string text;
  std::vector<std::string> named;
  for (int i = 1; i <= 30; ++i) {
    char mac[24];
    std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02x", i);
    if (i % 2 == 1) {
      text += "02:00:00:00:00:0G pc-" + std::to_string(i) + "\n";
      named.push_back("line " + std::to_string(i) + ", field mac: '02:00:00:00:00:0G' is not a MAC address");
    } else {
      // These lines need a valid MAC that differs each time, so that the character in the host is
      // the one thing wrong with them.
      text += std::string(mac) + " \xC5\x82" "odz-" + std::to_string(i) + "\n";
      named.push_back("line " + std::to_string(i) + ", field host: '\xC5\x82' is not in the list's code page");
    }
  }
  const std::string file = WriteFile("bad", text);
  const CliRun run = Cli({"import", "--file", list, file});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  const auto lines = TextLines(run.err);
  // Twenty named problems, the count of the rest (30 - 20 = 10) and the closing line make 22. The
  // check is fatal because the code below reads lines by index.
  ASSERT_EQ(lines.size(), 22u) << run.err;
  for (std::size_t k = 0; k < 20; ++k)
    EXPECT_EQ(lines[k].rfind("kelvano-cli: " + file + ": " + named[k], 0), 0u) << lines[k];
  EXPECT_EQ(lines[20], "kelvano-cli: and 10 more problems");
  EXPECT_EQ(lines[21], "kelvano-cli: nothing imported; the list is unchanged");
}

}  // namespace
