// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano-cli's messages in the user's language, with the system's reason,
// and its JSON errors as a stable code with those words: one table of
// languages and cases, each run in this process with LC_ALL set. Nothing
// here leaves loopback; a name is made unresolvable by a NUL inside, which
// the lookup refuses before asking any resolver.
#include "cli_test_support.h"
#include "list/file/list_file_format.h"
#include "net/base/errors.h"
#include "net/probe/echo_sweep.h"
#include "support/udp_receiver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace std::string_literals;

namespace {

// Checks the text, exit status and JSON errors of kelvano-cli against a table of cases in German,
// English and Polish. The parameterised test builds its input files in a fresh temporary folder,
// puts their paths into the arguments and expected texts, sets LC_ALL and calls the CLI within the
// process. Standard error and the listed JSON errors are then compared, and a translated report is
// held against a second, English run. A separate test at the end gives the CLI a full output
// device and reads its message from a pipe. LC_ALL belongs to the whole process, so both tests
// save it first and put it back afterwards.
enum Language { kGerman, kEnglish, kPolish };
// Indexed by Language. The message arrays in the table and kNames in CaseName use the same order,
// so a new language must take the same place in all of them.
constexpr const char* kLocales[] = {"de_DE.UTF-8", "en_GB.UTF-8", "pl_PL.UTF-8"};

// A JSON error the report holds at `index`, in each language.
struct JsonError {
  // Counted from 0 in the order of the report. For the NAMEs PC-1, nothing and ok the errors stand
  // at 0 and 1.
  int index;
  const char* code;
  // In the order of Language; compared whole, without the "kelvano-cli: " prefix that standard
  // error carries.
  std::array<std::string, 3> message;
};

// One row of the table, run once for each language. The exit status and the JSON code are single
// values because they must not change with the language.
struct Case {
  const char* what;
  // GoogleTest finds this friend when it prints a parameter, so a failure shows the row's
  // description instead of the bytes of the struct.
  friend void PrintTo(const Case& row, std::ostream* os) { *os << row.what; }
  // "{ethers}" and "{csv}" are filled in too. These are std::string, so an argument can hold a
  // NUL.
  std::vector<std::string> args;  // "{list}", "{missing}", "{large}", "{damaged}", "{port}" are filled in
  int exitStatus;
  // The full expected text, line ends included: an additional message fails the row as much as a
  // wrong one.
  std::array<std::string, 3> err;  // standard error in German, English, Polish; the same fillings
  // When empty, standard output must be empty as well, and the comparison with the English run is
  // left out.
  std::vector<JsonError> json;
  bool probes = false;  // needs an ICMP socket
};

// Used twice in the same row, after "PC-1: " on standard error and as the JSON message, so the two
// cannot drift apart. It must be defined above kCases, which copies it while the program's statics
// are initialised in order of definition.
const std::string kBadPairDe = "'00-11-22-33-44-5G' ist keine MAC-Adresse: '5G' sind keine zwei Hexadezimalziffern";
const std::string kBadPairEn = "'00-11-22-33-44-5G' is no MAC address: '5G' is not two hexadecimal digits";
const std::string kBadPairPl = "'00-11-22-33-44-5G' nie jest adresem MAC: '5G' to nie dwie cyfry szesnastkowe";
// Also shared by standard error and JSON. The text carries the hint about wake --broadcast in both
// places, not just the system's reason.
const std::string kRefusedDe =
    "Zugriff verweigert (eine Broadcast-Adresse kann nicht geprüft werden; wake --broadcast sendet an eine)";
const std::string kRefusedEn = "permission denied (a broadcast address cannot be probed; wake --broadcast sends to one)";
const std::string kRefusedPl =
    "brak uprawnień (adresu rozgłoszeniowego nie można sprawdzić; wake --broadcast wysyła na taki adres)";

// Rows may be added freely: CaseName numbers them by position. The host name "a\0b"s needs its s
// suffix, since a plain literal would end at the NUL and ask for a host called a. On standard
// error that NUL is expected as the visible text \x00.
const Case kCases[] = {
    {"no list file",
     {"list", "--file", "{missing}"},
     kExitUsage,
     {"kelvano-cli: Es gibt keine Listendatei {missing} (--file nennt eine andere)\n",
      "kelvano-cli: there is no list file {missing} (--file names another)\n",
      "kelvano-cli: nie ma pliku listy {missing} (--file wskazuje inny)\n"},
     {}},
    {"a list over the limits: the window's own text",
     {"status", "--file", "{large}"},
     kExitUsage,
     {"kelvano-cli: Die Datei {large} ist größer als 16 MiB oder hat mehr als 200000 Einträge oder 1000000 Texte und "
      "wird nicht gelesen. Sie bleibt unverändert erhalten.\n",
      "kelvano-cli: The file {large} is larger than 16 MiB or has more than 200000 entries or 1000000 texts and is "
      "not read. It is kept unchanged.\n",
      "kelvano-cli: Plik {large} jest większy niż 16 MiB lub ma więcej niż 200000 rekordów lub 1000000 tekstów i nie "
      "zostanie odczytany. Pozostaje bez zmian.\n"},
     {}},
    {"import into a list over the limits: the same words",
     {"import", "--file", "{large}", "{ethers}"},
     kExitUsage,
     {"kelvano-cli: Die Datei {large} ist größer als 16 MiB oder hat mehr als 200000 Einträge oder 1000000 Texte und "
      "wird nicht gelesen. Sie bleibt unverändert erhalten.\n",
      "kelvano-cli: The file {large} is larger than 16 MiB or has more than 200000 entries or 1000000 texts and is "
      "not read. It is kept unchanged.\n",
      "kelvano-cli: Plik {large} jest większy niż 16 MiB lub ma więcej niż 200000 rekordów lub 1000000 tekstów i nie "
      "zostanie odczytany. Pozostaje bez zmian.\n"},
     {}},
    {"a damaged list (one-byte lengths): the window's own text, where it is damaged",
     {"list", "--file", "{damaged}"},
     kExitUsage,
     {"kelvano-cli: Die Datei {damaged} ist beschädigt: Sie endet mitten in Eintrag 1, der bei Byte 11 beginnt. Sie "
      "bleibt unverändert erhalten.\n",
      "kelvano-cli: The file {damaged} is damaged: it ends inside entry 1, which begins at byte 11. It is kept "
      "unchanged.\n",
      "kelvano-cli: Plik {damaged} jest uszkodzony: kończy się w środku rekordu 1, który zaczyna się od bajtu 11. "
      "Pozostaje bez zmian.\n"},
     {}},
    {"import into a damaged list: the same words, nothing written",
     {"import", "--file", "{damaged}", "{ethers}"},
     kExitUsage,
     {"kelvano-cli: Die Datei {damaged} ist beschädigt: Sie endet mitten in Eintrag 1, der bei Byte 11 beginnt. Sie "
      "bleibt unverändert erhalten.\n",
      "kelvano-cli: The file {damaged} is damaged: it ends inside entry 1, which begins at byte 11. It is kept "
      "unchanged.\n",
      "kelvano-cli: Plik {damaged} jest uszkodzony: kończy się w środku rekordu 1, który zaczyna się od bajtu 11. "
      "Pozostaje bez zmian.\n"},
     {}},
    {"a usage error, and where to read more",
     {"wake", "--port", "0", "pc"},
     kExitUsage,
     {"kelvano-cli: --port muss eine Zahl von 1 bis 65535 sein, nicht '0'\nMehr dazu: 'kelvano-cli wake --help'.\n",
      "kelvano-cli: --port must be a number from 1 to 65535, not '0'\nTry 'kelvano-cli wake --help'.\n",
      "kelvano-cli: --port musi być liczbą od 1 do 65535, a nie '0'\nWięcej informacji: 'kelvano-cli wake --help'.\n"},
     {}},
    {"a host that cannot be found: the window's text and the reason",
     {"status", "--json", "--file", "{list}", "a\0b"s},
     kExitUsage,
     {"kelvano-cli: Fehler: Computer a\\x00b ist nicht vorhanden! (Rechner unbekannt)\n",
      "kelvano-cli: Error: Computer a\\x00b is not available! (no such host)\n",
      "kelvano-cli: Błąd: Komputer a\\x00b nie istnieje! (nieznany host)\n"},
     {{0, "no-such-host", {"Rechner unbekannt", "no such host", "nieznany host"}}}},
    {"a MAC text that gives no packet, an unknown NAME; the rest is woken",
     {"wake", "--json", "--file", "{list}", "--broadcast", "127.0.0.1", "--port", "{port}", "PC-1", "nothing", "ok"},
     kExitUsage,
     {"kelvano-cli: PC-1: " + kBadPairDe + "\nkelvano-cli: weder ein Computer der Liste noch eine MAC-Adresse: nothing\n",
      "kelvano-cli: PC-1: " + kBadPairEn + "\nkelvano-cli: no computer of the list and no MAC address: nothing\n",
      "kelvano-cli: PC-1: " + kBadPairPl + "\nkelvano-cli: ani komputer z listy, ani adres MAC: nothing\n"},
     {{0, "bad-mac", {kBadPairDe, kBadPairEn, kBadPairPl}},
      {1, "unknown-name",
       {"weder ein Computer der Liste noch eine MAC-Adresse: nothing", "no computer of the list and no MAC address: nothing",
        "ani komputer z listy, ani adres MAC: nothing"}}}},
    {"a list open in a window on another computer: who holds it, in the window's words",
     {"import", "--file", "{list}", "{ethers}"},
     kExitUsage,
     {"kelvano-cli: Die Liste {list} ist auf dem Rechner faraway.example geöffnet (Benutzer {user}, Prozess 4242, "
      "Sperrdatei {list}.lock). Ist sie dort nicht mehr geöffnet, löschen Sie {list}.lock oder bitten Sie {user} "
      "darum; sonst schließen Sie sie dort oder starten Sie Kelvano mit einer Liste in einem eigenen Ordner. Es wurde "
      "nichts geschrieben.\n",
      "kelvano-cli: The list {list} is open on the computer faraway.example (user {user}, process 4242, lock file "
      "{list}.lock). If it is no longer open there, delete {list}.lock or ask {user} to; otherwise close it there, "
      "or start Kelvano with a list in a folder of your own. Nothing was written.\n",
      "kelvano-cli: Lista {list} jest otwarta na komputerze faraway.example (użytkownik {user}, proces 4242, plik "
      "blokady {list}.lock). Jeśli nie jest już tam otwarta, usuń {list}.lock lub poproś o to użytkownika {user}; w "
      "przeciwnym razie zamknij ją tam albo uruchom Kelvano z listą we własnym folderze. Nic nie zostało "
      "zapisane.\n"},
     {}},
    {"an import's problems, line by line, and that nothing was imported",
     {"import", "--file", "{missing}", "{csv}"},
     kExitUsage,
     {"kelvano-cli: {csv}: Zeile 2, Feld mac: 'zz' ist keine MAC-Adresse: 'z' ist keine Hexadezimalziffer\n"
      "kelvano-cli: {csv}: Zeile 4, Feld mac: 00-11-22-33-44-55 steht schon in Zeile 3\n"
      "kelvano-cli: nichts importiert; die Liste ist unverändert\n",
      "kelvano-cli: {csv}: line 2, field mac: 'zz' is not a MAC address: 'z' is not a hex digit\n"
      "kelvano-cli: {csv}: line 4, field mac: 00-11-22-33-44-55 is on line 3 already\n"
      "kelvano-cli: nothing imported; the list is unchanged\n",
      "kelvano-cli: {csv}: wiersz 2, pole mac: 'zz' nie jest adresem MAC: 'z' nie jest cyfrą szesnastkową\n"
      "kelvano-cli: {csv}: wiersz 4, pole mac: 00-11-22-33-44-55 jest już w wierszu 3\n"
      "kelvano-cli: nic nie zaimportowano; lista pozostaje bez zmian\n"},
     {}},
    {"a probe the system refuses: why, not that the host is missing",
     {"status", "--json", "127.255.255.255"},
     kExitSomeFailed,
     {"kelvano-cli: 127.255.255.255: " + kRefusedDe + "\n", "kelvano-cli: 127.255.255.255: " + kRefusedEn + "\n",
      "kelvano-cli: 127.255.255.255: " + kRefusedPl + "\n"},
     {{0, "permission-denied", {kRefusedDe, kRefusedEn, kRefusedPl}}},
     true},
};

// Tries the real thing instead of checking rights: if building an EchoSweep throws a KelvanoError,
// the row that needs a probe is skipped. The sweep is destroyed again on return.
bool CanProbe() {
  try {
    EchoSweep sweep;
    return true;
  } catch (const KelvanoError&) {
    return false;
  }
}

// Replaces every occurrence of each key, so "{list}.lock" becomes the list's path followed by
// ".lock". Text without a key comes back unchanged.
std::string FilledIn(std::string text, const std::map<std::string, std::string>& fillings) {
  // The search goes on behind the inserted value, so a value that contained its own key could not
  // make the loop endless.
  for (const auto& [key, value] : fillings)
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// GoogleTest makes a new object for each pair of row and language, so no run sees files that
// another one left or changed.
class CliLanguageTest : public testing::TestWithParam<std::tuple<Case, Language>> {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const char* before = std::getenv("LC_ALL");
    // Copied at once, because a later setenv may invalidate the pointer from getenv. An empty
    // optional means the variable was unset, which differs from set but empty.
    saved_ = before ? std::optional<std::string>(before) : std::nullopt;
  }
  // Runs also when the test body stops early at an ASSERT, a skip or a return, so the language
  // does not leak into the next test.
  void TearDown() override {
    if (saved_)
      setenv("LC_ALL", saved_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

  QTemporaryDir dir_;
  std::optional<std::string> saved_;
};

TEST_P(CliLanguageTest, SaysItInTheUsersLanguage) {
  const auto& [row, language] = GetParam();
  // Comes before the files are made, and concerns only rows marked as probing.
  if (row.probes && !CanProbe()) GTEST_SKIP() << "no ICMP socket here (neither raw nor ping_group_range)";
  // Lives until the test ends, so the port given as "{port}" stays taken by this process while the
  // wake row sends to it.
  UdpReceiver receiver;
  const std::string list = dir_.filePath("list.ini").toStdString();
  // PC-1 has a MAC text whose last pair is '5G', which must give the bad-mac error; ok has a valid
  // one, so the same run has something left to wake.
  WriteEntries({{"PC-1", {"Büro", "00-11-22-33-44-5G", " "}}, {"ok", {"d", "00-11-22-33-44-55", " "}}},
               QString::fromStdString(list));
  const std::string large = dir_.filePath("large.ini").toStdString();
  {
    // The inner block closes the file, and so flushes it, before the CLI opens it. The other files
    // below are written the same way.
    QFile file(QString::fromStdString(large));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is enough; the size alone must bring the refusal, as the file holds
    // no list.
    ASSERT_TRUE(file.resize(kMaxListFileBytes + 1));
  }
  // A list written by hand with one-byte lengths: its first length reads
  // as 5004 hex, more than the file holds.
  const std::string damaged = dir_.filePath("damaged.ini").toStdString();
  {
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes 04 and 50 (the P of PC-1), low byte first, give 5004 hex, or 20484, in a file of
    // 46 bytes. The length 46 is passed because the data contain NULs. The literal is split after
    // \x06 and \x11, since a hex escape would otherwise take in the digits that follow.
    file.write(QByteArray("LISTVIEW01\x00\x04\x00\x01\x04PC-1\x06" "B\xFCro 2\x11" "00-11-22-33-44-55\x01 ", 46));
  }
  // The lock a window on another computer left beside the list.
  {
    // Lies beside the list in every row. Only the import into "{list}" expects to be stopped by
    // it; the status and wake rows reading that list expect no word about it.
    QFile lock(QString::fromStdString(list + ".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The message quotes the 4242 as the process and the last line as the computer. No user name
    // is in here: the expected one is the account that runs the test and so owns the file.
    lock.write("4242\nkelvano\nfaraway.example\n");
  }
  const std::string ethers = dir_.filePath("ethers").toStdString();
  {
    QFile file(QString::fromStdString(ethers));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A usable entry, so the imports that name this file can fail only because of the list they
    // should write to.
    file.write("02:00:00:00:00:07 new\n");
  }
  const std::string csv = dir_.filePath("computers.csv").toStdString();
  {
    QFile file(QString::fromStdString(csv));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("host,description,mac\na,b,zz\nc,d,00-11-22-33-44-55\ne,f,00:11:22:33:44:55\n");
  }
  // The result points to storage that a later lookup may overwrite. The name is copied into the
  // fillings before the CLI, which runs in this process, is called.
  const passwd* account = getpwuid(geteuid());
  ASSERT_NE(account, nullptr);
  const std::map<std::string, std::string> fillings = {{"{list}", list},
                                                       {"{ethers}", ethers},
                                                       {"{csv}", csv},
                                                       {"{user}", account->pw_name},
                                                       {"{missing}", dir_.filePath("none.ini").toStdString()},
                                                       {"{large}", large},
                                                       {"{damaged}", damaged},
                                                       {"{port}", std::to_string(receiver.Port())}};
  std::vector<std::string> args;
  for (const auto& arg : row.args) args.push_back(FilledIn(arg, fillings));

  // Set only now, after the files are prepared, and before the call, because the CLI must find its
  // language in the environment.
  setenv("LC_ALL", kLocales[language], 1);
  const CliRun run = Cli(args);
  EXPECT_EQ(run.exitStatus, row.exitStatus);
  EXPECT_EQ(run.err, FilledIn(row.err[language], fillings));
  // Covers the rows without a JSON report: they failed before printing anything, or reported on
  // standard error alone.
  if (row.json.empty()) {
    EXPECT_EQ(run.out, "");
    return;
  }
  QJsonParseError parsed;
  const QJsonArray report = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &parsed).array();
  // Broken JSON would otherwise show up as an empty array; stopping here prints the raw output
  // instead.
  ASSERT_EQ(parsed.error, QJsonParseError::NoError) << run.out;
  for (const auto& error : row.json) {
    // An ASSERT, so a report that is too short ends the test with its text shown.
    ASSERT_LT(error.index, report.size()) << run.out;
    const QJsonObject object = report[error.index].toObject()["error"].toObject();
    EXPECT_EQ(object["code"].toString().toStdString(), error.code);
    EXPECT_EQ(object["message"].toString().toStdString(), error.message[language]);
    // Exactly code and message: a further key would be a change that scripts can see.
    EXPECT_EQ(object.size(), 2);
  }
  // JSON keys and every other value are the same in every language.
  if (language != kEnglish) {
    // The same arguments run a second time in English. For the English case itself this would
    // compare the report with its like, so it is skipped.
    setenv("LC_ALL", kLocales[kEnglish], 1);
    QJsonArray english = QJsonDocument::fromJson(QByteArray::fromStdString(Cli(args).out)).array();
    QJsonArray translated = report;
    // Pointers, so that both arrays are changed in place.
    for (QJsonArray* array : {&english, &translated})
      for (qsizetype k = 0; k < array->size(); ++k) {
        // This is a copy, which is why it is written back after the removals.
        QJsonObject object = (*array)[k].toObject();
        // The message differs by language, and the expected errors were checked above. Removing a
        // key that is absent does nothing.
        object.remove("error");
        // A measured time, different from run to run.
        object.remove("roundTripMs");
        (*array)[k] = object;
      }
    EXPECT_EQ(translated, english);
  }
}

// Test names allow only letters, digits and underscores, so the row's description cannot be used.
// Combine varies the language fastest: index 7 is row 7 / 3 = 2 with language 1, giving
// "2_English". The 3 is the number of languages.
std::string CaseName(const testing::TestParamInfo<std::tuple<Case, Language>>& info) {
  constexpr const char* kNames[] = {"German", "English", "Polish"};
  return std::to_string(info.index / 3) + "_" + kNames[std::get<1>(info.param)];
}

// 11 rows in three languages make 33 tests. The order of kGerman, kEnglish and kPolish here must
// stay that of the enum.
INSTANTIATE_TEST_SUITE_P(Table, CliLanguageTest,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(kGerman, kEnglish, kPolish)),
                         CaseName);

// Even the last message, that the report could not be written, names the
// system's reason in the user's words.
TEST(CliLanguage, AReportThatCannotBeWrittenSaysWhyInTheUsersLanguage) {
  const char* before = std::getenv("LC_ALL");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  // The C locale stands for English here, so the untranslated texts are covered too.
  const std::pair<const char*, const char*> rows[] = {
      {"de_DE.UTF-8", "kelvano-cli: Die Standardausgabe kann nicht geschrieben werden: kein Platz mehr auf dem Gerät\n"},
      {"C", "kelvano-cli: cannot write to standard output: no space left on device\n"},
      {"pl_PL.UTF-8", "kelvano-cli: nie można pisać na standardowe wyjście: brak miejsca na urządzeniu\n"},
  };
  for (const auto& [locale, message] : rows) {
    setenv("LC_ALL", locale, 1);
    // Standard error goes into a pipe, as the function under test takes descriptors and not
    // strings.
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    // Linux's /dev/full opens normally and fails every write with ENOSPC, the "no space left" of
    // the expected messages.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Even a command as plain as --version must fail when its output is lost.
    EXPECT_EQ(RunCliOnDescriptors({"--version"}, full, pipeEnds[1]), kExitUsage);
    close(full);
    // Must be closed before the read: with no writer left, a missing message gives end of file at
    // once instead of blocking the test.
    close(pipeEnds[1]);
    // Zeroed and read one byte short, so the text is always terminated. The messages are far below
    // 255 bytes and fit in the pipe before anyone reads.
    char got[256] = {};
    EXPECT_GT(read(pipeEnds[0], got, sizeof got - 1), 0);
    close(pipeEnds[0]);
    EXPECT_EQ(std::string(got), message) << locale;
  }
  if (saved)
    setenv("LC_ALL", saved->c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
