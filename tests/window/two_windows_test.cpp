// SPDX-License-Identifier: GPL-3.0-or-later
// Two windows on one list, in two real processes (this test program started
// again as a window process, see window_process.h), and kelvano-cli writing
// while a window holds the list: no change is ever dropped without a word.
#include "line_process.h"
#include "ui_test_support.h"
#include "window_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;

// One window process in the test's working directory; a line it never
// gives is a test failure.
class WindowProcess : public LineProcess {
public:
  explicit WindowProcess(const QString& folder)
      : LineProcess(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWindowProcessArgument)}, kWaitMs,
                    Silence::Fails, folder) {}
};

struct CliRun {
  int exitStatus;
  QString err;
};

CliRun KelvanoCli(const QString& folder, const QStringList& args) {
  QProcess cli;
  cli.setWorkingDirectory(folder);
  cli.start(QStringLiteral(KELVANO_CLI_PROGRAM), args);
  cli.waitForFinished(kWaitMs);
  return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardError())};
}

const QString kOpenElsewhere = QString::fromUtf8(
    "box Error Die Liste MAC.ini ist bereits in einem anderen Kelvano-Fenster geöffnet. Dieses Fenster wird "
    "beendet, damit keine Änderungen verloren gehen.");

}  // namespace

// Window A adds an entry and closes; window B, started while A was open,
// was told at once that the list is open elsewhere, and its close writes
// nothing, so A's entry stays.
TEST(TwoWindows, TheSecondWindowOnAListSaysSoAndNeverWritesIt) {
  ScratchWorkingDirectory folder;
  WriteFile("MAC.ini", ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "}}));

  WindowProcess a(folder.Path());
  EXPECT_EQ(a.LinesUntil("ready"), QStringList{"ready"});
  WindowProcess b(folder.Path());
  EXPECT_EQ(b.LinesUntil("ready"), (QStringList{kOpenElsewhere, "open-elsewhere", "ready"}));

  EXPECT_EQ(a.Command("add pc-a", "added"), QStringList{"added"});
  EXPECT_EQ(a.Command("close", "closed 1"), QStringList{"closed 1"});
  EXPECT_TRUE(a.Ended());
  EXPECT_EQ(b.Command("add pc-b", "added"), QStringList{"added"});  // only in its memory
  EXPECT_EQ(b.Command("close", "closed 1"), QStringList{"closed 1"});
  EXPECT_TRUE(b.Ended());

  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "},
                                                {"pc-a", "B\xfcro", "00-11-22-33-44-55", " "}}));
  EXPECT_FALSE(QFile::exists("MAC.ini.lock"));

  // With A gone, a new window opens the list as usual.
  WindowProcess c(folder.Path());
  EXPECT_EQ(c.LinesUntil("ready"), QStringList{"ready"});
}

// A window that crashed leaves its lock behind; the next window takes it
// over without a word.
TEST(TwoWindows, TheLockOfACrashedWindowIsTakenOver) {
  ScratchWorkingDirectory folder;
  {
    WindowProcess crashed(folder.Path());
    crashed.LinesUntil("ready");
    crashed.Kill();
  }
  ASSERT_TRUE(QFile::exists("MAC.ini.lock"));
  WindowProcess next(folder.Path());
  EXPECT_EQ(next.LinesUntil("ready"), QStringList{"ready"});
  EXPECT_EQ(next.Command("close", "closed 1"), QStringList{"closed 1"});
  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({}));
}

// kelvano-cli's writers refuse while a window holds the list (exit status 2,
// the file as it was); its readers and a dry run go on; once the window has
// closed, the import writes.
TEST(TwoWindows, KelvanoCliWritesOnlyWhenNoWindowHoldsTheList) {
  ScratchWorkingDirectory folder;
  const QByteArray before = ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "}});
  WriteFile("MAC.ini", before);
  WriteFile("new.csv", "host,description,mac\nserver,Keller,AA-BB-CC-DD-EE-01\n");

  WindowProcess window(folder.Path());
  window.LinesUntil("ready");
  const CliRun refused = KelvanoCli(folder.Path(), {"import", "new.csv"});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err.toStdString(),
            "kelvano-cli: MAC.ini is open in a Kelvano window (MAC.ini.lock is held); close the window first. "
            "Nothing was written.\n");
  EXPECT_EQ(ReadFile("MAC.ini"), before);
  EXPECT_EQ(KelvanoCli(folder.Path(), {"import", "--dry-run", "new.csv"}).exitStatus, 0);
  EXPECT_EQ(KelvanoCli(folder.Path(), {"list"}).exitStatus, 0);

  EXPECT_EQ(window.Command("close", "closed 1"), QStringList{"closed 1"});
  EXPECT_TRUE(window.Ended());
  EXPECT_EQ(KelvanoCli(folder.Path(), {"import", "new.csv"}).exitStatus, 0);
  EXPECT_EQ(ReadFile("MAC.ini"), ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "},
                                                {"server", "Keller", "AA-BB-CC-DD-EE-01", " "}}));
}

// A pipe named MAC.ini.lock, which anyone who may make files in the folder
// can plant: neither the window nor kelvano-cli's writers wait on it. Each
// refuses at once, names the file and its owner and says how to go on; the
// list and the pipe stay as they were.
TEST(TwoWindows, APipeAsTheLockHangsNothing) {
  ScratchWorkingDirectory folder;
  const QByteArray before = ListFileBytes({{"pc-1", "B\xfcro", "00-11-22-33-44-55", " "}});
  WriteFile("MAC.ini", before);
  WriteFile("new.csv", "host,description,mac\nserver,Keller,AA-BB-CC-DD-EE-01\n");
  ASSERT_EQ(mkfifo("MAC.ini.lock", 0644), 0);
  const passwd* self = getpwuid(geteuid());
  const QString owner = self ? QString::fromLocal8Bit(self->pw_name) : QString::number(geteuid());

  WindowProcess window(folder.Path());
  EXPECT_EQ(window.LinesUntil("ready"),
            (QStringList{QString::fromUtf8("box Error Die Sperrdatei MAC.ini.lock ist keine gewöhnliche Datei oder kann "
                                           "nicht gelesen werden (Besitzer: %1), daher wird die Liste MAC.ini nicht "
                                           "geöffnet. Löschen Sie MAC.ini.lock oder bitten Sie %1 darum, oder starten "
                                           "Sie Kelvano mit einer Liste in einem eigenen Ordner. Dieses Fenster wird "
                                           "beendet, damit keine Änderungen verloren gehen.")
                             .arg(owner),
                         "open-elsewhere", "ready"}));
  EXPECT_EQ(window.Command("close", "closed 1"), QStringList{"closed 1"});
  EXPECT_TRUE(window.Ended());

  const CliRun refused = KelvanoCli(folder.Path(), {"import", "new.csv"});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err, QString("kelvano-cli: The lock file MAC.ini.lock is no regular file or cannot be read (owner: "
                                 "%1), so the list MAC.ini is not opened. Delete MAC.ini.lock or ask %1 to, or start "
                                 "Kelvano with a list in a folder of your own. Nothing was written.\n")
                             .arg(owner));
  EXPECT_EQ(ReadFile("MAC.ini"), before);
  struct stat info {};
  ASSERT_EQ(lstat("MAC.ini.lock", &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
