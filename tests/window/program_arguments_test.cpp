// SPDX-License-Identifier: GPL-3.0-or-later
// kelvano --help and --version, from the real program: they print and end
// without an application, so with no display at all (where a window could
// not even start) they succeed, and the folder is left as it was: no
// MAC.ini read into being, no MAC.ini.lock.
#include "net/base/program_version.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
  int status;
  std::string out;
};

// The program in `folder`, with no display and no platform chosen.
ProgramRun Kelvano(const std::string& folder, const std::string& argument) {
  const std::string command = "cd '" + folder + "' && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              KELVANO_WINDOW_PROGRAM + "' " + argument + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  ProgramRun run{-1, {}};
  if (!pipe) return run;
  char buffer[512];
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, got);
  run.status = pclose(pipe);
  return run;
}

TEST(ProgramArguments, HelpAndVersionPrintWithoutAWindowOrALock) {
  const struct {
    const char* argument;
    const char* starts;
  } rows[] = {
      {"--help", "Usage: kelvano [--help | --version]\n"},
      {"-h", "Usage: kelvano [--help | --version]\n"},
      {"--version", "kelvano "},
      {"-V", "kelvano "},
      {"-platform offscreen --version", "kelvano "},  // after Qt's own arguments too
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.argument);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProgramRun run = Kelvano(folder.path().toStdString(), row.argument);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.rfind(row.starts, 0), 0u) << run.out;
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  }
  EXPECT_EQ(Kelvano(".", "--version").out, std::string("kelvano ") + kProgramVersion + "\n");
}

}  // namespace
