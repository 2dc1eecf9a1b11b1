// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano's command line. What each line of arguments asks for; then the
// real program: --help, --version and a refused option answer without an
// application, so with no display at all (where a window could not even
// start) they end as they should, and the folder is left as it was: no
// MAC.ini read into being, no MAC.ini.lock. And a list named on the command
// line is the one the window locks, reads and writes, where the working
// folder's MAC.ini stays untouched.
#include "net/base/program_version.h"
#include "ui_test_support.h"
#include "window/ProgramArguments.h"
#include "window_program.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

using Action = ProgramArguments::Action;

struct Case {
  std::vector<std::string> args;
  ProgramArguments expected;
};

TEST(ProgramArguments, EachCommandLineAsksForWhatItSays) {
  const Case cases[] = {
      {{}, {Action::Run, std::nullopt, {}}},
      {{"lab40.ini"}, {Action::Run, "lab40.ini", {}}},
      {{"--file", "lab 40.ini"}, {Action::Run, "lab 40.ini", {}}},
      {{"-f", "/srv/lab.ini"}, {Action::Run, "/srv/lab.ini", {}}},
      {{"--file=a=b.ini"}, {Action::Run, "a=b.ini", {}}},
      {{"--", "-odd.ini"}, {Action::Run, "-odd.ini", {}}},
      {{"-"}, {Action::Run, "-", {}}},
      // Qt's own options pass, with their values, before and after the list.
      {{"-platform", "offscreen", "lab.ini", "--style=fusion", "-reverse"}, {Action::Run, "lab.ini", {}}},
      {{"-session", "1a2b3c", "--qwindowgeometry", "100x100"}, {Action::Run, std::nullopt, {}}},
      // --help and --version win wherever they stand, a refusal included.
      {{"--bogus", "--help"}, {Action::Help, std::nullopt, {}}},
      {{"a.ini", "-V"}, {Action::Version, std::nullopt, {}}},
      {{"--", "--help"}, {Action::Run, "--help", {}}},
      // Refused.
      {{"--bogus"}, {Action::Refuse, std::nullopt, "unknown option '--bogus'"}},
      {{"lab.ini", "-x"}, {Action::Refuse, std::nullopt, "unknown option '-x'"}},
      {{"--files", "lab.ini"}, {Action::Refuse, std::nullopt, "unknown option '--files'"}},
      {{"a.ini", "b.ini"}, {Action::Refuse, std::nullopt, "one list at a time: 'a.ini' and 'b.ini'"}},
      {{"--file", "a.ini", "a.ini"}, {Action::Refuse, std::nullopt, "one list at a time: 'a.ini' and 'a.ini'"}},
      {{"--file"}, {Action::Refuse, std::nullopt, "option --file needs a PATH"}},
      {{"--file="}, {Action::Refuse, std::nullopt, "the list's PATH is empty"}},
      {{""}, {Action::Refuse, std::nullopt, "the list's PATH is empty"}},
  };
  for (const auto& row : cases) {
    std::string line;
    for (const auto& arg : row.args) line += " [" + arg + "]";
    SCOPED_TRACE(line);
    const ProgramArguments got = ParseProgramArguments(row.args);
    EXPECT_EQ(static_cast<int>(got.action), static_cast<int>(row.expected.action));
    EXPECT_EQ(got.listPath, row.expected.listPath);
    EXPECT_EQ(got.error, row.expected.error);
  }
}

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// The program in `folder`, with no display and no platform chosen.
ProgramRun Kelvano(const std::string& folder, const std::string& arguments) {
  QTemporaryDir scratch;
  EXPECT_TRUE(scratch.isValid());
  const std::string errFile = scratch.filePath("err").toStdString();
  const std::string command = "cd '" + folder + "' && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              KELVANO_WINDOW_PROGRAM + "' " + arguments + " 2>'" + errFile + "'";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  ProgramRun run{-1, {}, {}};
  if (!pipe) return run;
  char buffer[512];
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(QString::fromStdString(errFile)).toStdString();
  return run;
}

constexpr char kUsage[] =
    "Usage: kelvano [--file PATH | PATH]\n"
    "       kelvano --help | --version\n";

TEST(ProgramArguments, AnsweredWithoutAWindowOrALock) {
  const struct {
    const char* arguments;
    int status;
    std::string out;  // what standard output starts with
    std::string err;  // all of standard error
  } rows[] = {
      {"--help", 0, kUsage, ""},
      {"-h lab.ini", 0, kUsage, ""},
      {"--version", 0, "kelvano ", ""},
      {"-V", 0, "kelvano ", ""},
      {"-platform offscreen --version", 0, "kelvano ", ""},  // after Qt's own arguments too
      {"--bogus", 2, "", std::string("kelvano: unknown option '--bogus'\n") + kUsage + "Try 'kelvano --help'.\n"},
      {"lab.ini --file other.ini", 2, "",
       std::string("kelvano: one list at a time: 'lab.ini' and 'other.ini'\n") + kUsage + "Try 'kelvano --help'.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProgramRun run = Kelvano(folder.path().toStdString(), row.arguments);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out.rfind(row.out, 0), 0u) << run.out;
    if (row.out.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, row.err);
    EXPECT_TRUE(FolderNames(folder.path()).isEmpty()) << FolderNames(folder.path()).join(' ').toStdString();
  }
  EXPECT_EQ(Kelvano(".", "--version").out, std::string("kelvano ") + kProgramVersion + "\n");
}

// One entry of the older format, which the window writes back in the newer
// one: proof that the file was read and then written by the window.
const QByteArray kOlderList = QByteArray("T127.0.0.1") + '\0' + "Labor" + '\0' + "00-11-22-33-44-55" + '\0' + " " + '\x01';

// --file PATH and PATH open that list: its lock is beside it while the
// window runs, the end of the session writes it back, and the working
// folder's own MAC.ini is neither locked, nor read, nor written.
TEST(ProgramArguments, TheNamedListIsTheOneLockedReadAndWritten) {
  const struct {
    const char* what;
    QStringList arguments;  // with %1 for the list folder
    bool listThere;
  } rows[] = {
      {"--file PATH", {"--file", "%1/lab40.ini"}, true},
      {"PATH", {"%1/lab40.ini"}, true},
      {"a PATH relative to the working folder", {"lists/lab40.ini"}, true},
      {"a PATH that is not there yet is made", {"-f", "%1/lab40.ini"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString lists = folder.filePath("lists");
    ASSERT_TRUE(QDir().mkpath(lists));
    const QByteArray workingList = ListFileBytes({{"elsewhere", "d", "00-11-22-33-44-66", " "}});
    WriteFile(folder.filePath("MAC.ini"), workingList);
    if (row.listThere) WriteFile(lists + "/lab40.ini", kOlderList);
    QStringList arguments;
    for (const QString& argument : row.arguments) arguments.append(argument.contains("%1") ? argument.arg(lists) : argument);

    WindowProgram program(folder.path(), 0, arguments);
    ASSERT_TRUE(program.WaitForLock(lists + "/lab40.ini.lock"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("MAC.ini.lock")));
    program.Send(SIGTERM);

    EXPECT_EQ(program.ExitStatus(), 0);
    EXPECT_EQ(program.Said(), "");
    const auto entries = NewerFormatEntries(ReadFile(lists + "/lab40.ini"));
    if (row.listThere) {
      ASSERT_EQ(entries.size(), 1);
      ASSERT_EQ(entries[0].size(), 4);
      EXPECT_EQ(entries[0].mid(0, 3), (QList<QByteArray>{"127.0.0.1", "Labor", "00-11-22-33-44-55"}));
    } else {
      EXPECT_EQ(ReadFile(lists + "/lab40.ini"), ListFileBytes({}));
    }
    EXPECT_EQ(FolderNames(lists), QStringList{"lab40.ini"});
    EXPECT_EQ(ReadFile(folder.filePath("MAC.ini")), workingList);
    EXPECT_EQ(FolderNames(folder.path()), (QStringList{"lists", "MAC.ini"}));
  }
}

}  // namespace
