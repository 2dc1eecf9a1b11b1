// SPDX-License-Identifier: GPL-3.0-or-later
// The list's lock file against what others may leave or plant beside the
// list: pipes and other files that are no lock, locks left over by a crash,
// held by another user or naming another host, and many processes starting
// at once. Nothing may hang, and a lock that is not taken says who holds it
// and how to go on, to the window (in its language) and to kelvano-cli.
#include "list/file/held_list_file.h"
#include "list/file/list_file_lock.h"
#include "list/texts/language_table.h"
#include "list/update/list_file_update.h"
#include "list_file_test_support.h"
#include "other_user.h"

#include <QFileInfo>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace list_file_test;

constexpr int kGerman = 0, kEnglish = 1, kPolish = 2;
constexpr auto kNoWait = std::chrono::milliseconds(0);

const char* StateName(ListFileLock::State state) {
  switch (state) {
    case ListFileLock::State::Held: return "Held";
    case ListFileLock::State::HeldElsewhere: return "HeldElsewhere";
    case ListFileLock::State::Unusable: return "Unusable";
    case ListFileLock::State::NoLock: return "NoLock";
  }
  return "?";
}

std::string ThisHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// What each of the lock's users learns when it does not get the lock, as
// one text: the state, then the window's message (German), then
// kelvano-cli's, each on a line of its own. Taken in a child that becomes
// `uid` (unless 0) and ends by SIGALRM should anything wait for long.
std::string WhatEachLearns(const QString& list, uid_t uid) {
  return TextFromChild([&]() -> std::string {
    alarm(10);
    if (uid != 0 && !BecomeUser(uid)) return "cannot become the user";
    std::string learnt;
    {
      ListFileLock lock(list);
      learnt = StateName(lock.Take(kNoWait));
    }
    HeldListFile window(list);
    learnt += '\n' + (window.Open() ? std::string("opened") : window.RefusalMessage(kGerman).toStdString());
    try {
      ReadListFileForUpdate(list);
      learnt += "\nread for an update";
    } catch (const ListFileInUseError& error) {
      learnt += '\n' + std::string(error.what());
    } catch (const std::exception& error) {
      learnt += "\nanother error: " + std::string(error.what());
    }
    return learnt;
  });
}

struct Learnt {
  std::string state, window, cli;
};

Learnt Split(const std::string& text) {
  Learnt learnt;
  const auto first = text.find('\n'), second = text.find('\n', first + 1);
  learnt.state = text.substr(0, first);
  if (first != std::string::npos) learnt.window = text.substr(first + 1, second - first - 1);
  if (second != std::string::npos) learnt.cli = text.substr(second + 1);
  return learnt;
}

std::string Arg(const char* text, const QStringList& args) {
  QString formatted = QString::fromUtf8(text);
  for (int i = 0; i < args.size(); ++i) formatted.replace("%" + QString::number(i + 1), args[i]);
  return formatted.toStdString();
}

mode_t TypeOf(const QString& path) {
  struct stat info {};
  return lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A process of user `uid` that holds the list's lock (as its window would)
// until the test ends it.
class LockHolder {
public:
  LockHolder(const QString& list, uid_t uid) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (uid != 0 && !BecomeUser(uid)) _exit(1);
      ListFileLock lock(list);
      if (lock.Take(kNoWait) != ListFileLock::State::Held) _exit(2);
      [[maybe_unused]] const ssize_t written = write(ready[1], "h", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    held_ = read(ready[0], &answer, 1) == 1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A lock file made by hand: `text` in a file of `owner`, nobody holding it.
bool PlantLock(const QString& list, const QByteArray& text, uid_t owner, mode_t mode = 0644) {
  const QString lock = list + ".lock";
  return WriteAll(lock, text) && chown(QFile::encodeName(lock).constData(), owner, owner) == 0 &&
         chmod(QFile::encodeName(lock).constData(), mode) == 0;
}

// --- What is no lock ------------------------------------------------------------

struct UnusableCase {
  const char* name;
  bool needsRoot;
  // Makes MAC.ini.lock in `folder`; the owner it then has.
  std::function<bool(const SharedDir& folder)> make;
  uid_t taker;  // 0: the test's own user
  mode_t type;
  const char* owner;
};

// Anything named like the lock that no lock ever is: refused at once,
// never opened in a way that waits (a pipe would block its reader for
// good), never removed, and named with its owner, so its owner can be asked
// to remove it.
TEST(ListFileLock, WhatIsNoLockFileIsRefusedAtOnceAndNamed) {
  const auto owner = [](const QString& path, uid_t uid) {
    return lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
  };
  const std::string self = geteuid() == 0 ? "root" : std::to_string(geteuid());
  const UnusableCase cases[] = {
      {"a pipe", false,
       [](const SharedDir& d) { return mkfifo(QFile::encodeName(d.File("MAC.ini.lock")).constData(), 0644) == 0; }, 0,
       S_IFIFO, nullptr},
      {"another user's pipe in a sticky folder", true,
       [&](const SharedDir& d) {
         d.SetMode(01777);
         return mkfifo(QFile::encodeName(d.File("MAC.ini.lock")).constData(), 0666) == 0 &&
                owner(d.File("MAC.ini.lock"), kOtherUser);
       },
       kUnprivileged, S_IFIFO, "65533"},
      {"a link to the list", false, [](const SharedDir& d) { return QFile::link("MAC.ini", d.File("MAC.ini.lock")); },
       0, S_IFLNK, nullptr},
      {"a folder", false, [](const SharedDir& d) { return QDir(d.Path()).mkdir("MAC.ini.lock"); }, 0, S_IFDIR,
       nullptr},
      {"a device", true,
       [](const SharedDir& d) {
         return mknod(QFile::encodeName(d.File("MAC.ini.lock")).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
       },
       0, S_IFCHR, nullptr},
      {"another user's file that cannot be read", true,
       [](const SharedDir& d) { return PlantLock(d.File("MAC.ini"), "1\nkelvano\nhost\n", kOtherUser, 0600); },
       kUnprivileged, S_IFREG, "65533"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;
    SharedDir dir;
    const QString list = dir.File("MAC.ini"), lock = dir.File("MAC.ini.lock");
    ASSERT_TRUE(WriteAll(list, kWorkedExample));
    ASSERT_TRUE(c.make(dir));
    const std::string who = c.owner ? c.owner : self;

    const Learnt learnt = Split(WhatEachLearns(list, c.taker));

    EXPECT_EQ(learnt.state, "Unusable");
    EXPECT_EQ(learnt.window,
              Arg("Die Sperrdatei %1 ist keine gewöhnliche Datei oder kann nicht gelesen werden (Besitzer: %3), "
                  "daher wird die Liste %2 nicht geöffnet. Löschen Sie %1 oder bitten Sie %3 darum, oder starten Sie "
                  "Kelvano mit einer Liste in einem eigenen Ordner. Dieses Fenster wird beendet, damit keine "
                  "Änderungen verloren gehen.",
                  {lock, list, QString::fromStdString(who)}));
    EXPECT_EQ(learnt.cli, Arg("The lock file %1 is no regular file or cannot be read (owner: %3), so the list %2 is "
                              "not opened. Delete %1 or ask %3 to, or start Kelvano with a list in a folder of your "
                              "own. Nothing was written",
                              {lock, list, QString::fromStdString(who)}));
    EXPECT_EQ(TypeOf(lock), c.type);
    EXPECT_EQ(ReadAll(list), kWorkedExample);
  }
}

// --- Locks of others, and locks left over --------------------------------------

// A list in /tmp or another folder that is sticky and writable by everyone,
// whose owner finds a lock of someone else beside it: the owner may not
// remove it there, so it is never waited on in silence. Whether the lock is
// live, left over or from another host, the window and kelvano-cli say who
// holds it (user, host, process) and how to go on.
TEST(ListFileLock, ALockOfAnotherUserInASharedFolderSaysWhoHoldsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const QString host = QString::fromStdString(ThisHost());

  {
    SCOPED_TRACE("another user's window holds it");
    SharedDir dir;
    dir.SetMode(01777);
    const QString list = dir.File("MAC.ini"), lock = dir.File("MAC.ini.lock");
    ASSERT_TRUE(WriteAll(list, kWorkedExample));
    LockHolder holder(list, kOtherUser);
    ASSERT_TRUE(holder.Held());
    const QString pid = QString::number(holder.Pid());

    const Learnt learnt = Split(WhatEachLearns(list, kUnprivileged));
    EXPECT_EQ(learnt.state, "HeldElsewhere");
    EXPECT_EQ(learnt.window, Arg("Benutzer %2 hat die Liste %1 geöffnet (Prozess %3, Sperrdatei %4). Bitten Sie %2, "
                                 "sie zu schließen, oder starten Sie Kelvano mit einer Liste in einem eigenen Ordner. "
                                 "Dieses Fenster wird beendet, damit keine Änderungen verloren gehen.",
                                 {list, "65533", pid, lock}));
    EXPECT_EQ(learnt.cli, Arg("User %2 has the list %1 open (process %3, lock file %4). Ask %2 to close it, or start "
                              "Kelvano with a list in a folder of your own. Nothing was written",
                              {list, "65533", pid, lock}));
  }
  {
    SCOPED_TRACE("another user planted a lock naming a live process, and holds nothing");
    SharedDir dir;
    dir.SetMode(01777);
    const QString list = dir.File("MAC.ini"), lock = dir.File("MAC.ini.lock");
    ASSERT_TRUE(WriteAll(list, kWorkedExample));
    const QByteArray planted = QByteArray::number(getpid()) + "\nkelvano\n" + host.toUtf8() + "\n";
    ASSERT_TRUE(PlantLock(list, planted, kOtherUser));

    const Learnt learnt = Split(WhatEachLearns(list, kUnprivileged));
    EXPECT_EQ(learnt.state, "Unusable");
    EXPECT_EQ(learnt.window,
              Arg("Die Sperrdatei %1 der Liste %2 ist verwaist (sie nennt Prozess %4, doch kein Programm hält sie), "
                  "gehört aber Benutzer %3 und kann nicht ersetzt werden. Bitten Sie %3, %1 zu löschen, oder starten "
                  "Sie Kelvano mit einer Liste in einem eigenen Ordner. Dieses Fenster wird beendet, damit keine "
                  "Änderungen verloren gehen.",
                  {lock, list, "65533", QString::number(getpid())}));
    EXPECT_NE(learnt.cli.find("belongs to user 65533 and cannot be replaced"), std::string::npos) << learnt.cli;
    EXPECT_EQ(ReadAll(lock), planted);
    // Where the owner of the list may replace it (the list's own folder),
    // the same left-over lock is simply taken over.
    dir.SetMode(0777);
    EXPECT_EQ(Split(WhatEachLearns(list, kUnprivileged)).state, "Held");
  }
  {
    SCOPED_TRACE("a lock naming another host");
    SharedDir dir;
    dir.SetMode(01777);
    const QString list = dir.File("MAC.ini"), lock = dir.File("MAC.ini.lock");
    ASSERT_TRUE(WriteAll(list, kWorkedExample));
    ASSERT_TRUE(PlantLock(list, "4242\nkelvano\nfar-away.example\n", kOtherUser));

    const Learnt learnt = Split(WhatEachLearns(list, kUnprivileged));
    EXPECT_EQ(learnt.state, "HeldElsewhere");
    EXPECT_EQ(learnt.window, Arg("Die Liste %1 ist auf dem Rechner %2 geöffnet (Benutzer %3, Prozess %4, Sperrdatei "
                                 "%5). Ist sie dort nicht mehr geöffnet, löschen Sie %5 oder bitten Sie %3 darum; sonst "
                                 "schließen Sie sie dort oder starten Sie Kelvano mit einer Liste in einem eigenen "
                                 "Ordner. Dieses Fenster wird beendet, damit keine Änderungen verloren gehen.",
                                 {list, "far-away.example", "65533", "4242", lock}));
    EXPECT_NE(learnt.cli.find("is open on the computer far-away.example (user 65533, process 4242"), std::string::npos)
        << learnt.cli;
  }
}

// The Polish and English texts name the same things as the German.
TEST(ListFileLock, TheRefusalSpeaksTheWindowsLanguage) {
  SharedDir dir;
  const QString list = dir.File("MAC.ini"), lock = dir.File("MAC.ini.lock");
  ASSERT_EQ(mkfifo(QFile::encodeName(lock).constData(), 0644), 0);
  const std::string text = TextFromChild([&] {
    alarm(10);
    HeldListFile window(list);
    if (window.Open()) return std::string("opened");
    return (window.RefusalMessage(kEnglish) + '\n' + window.RefusalMessage(kPolish)).toStdString();
  });
  const std::string self = geteuid() == 0 ? "root" : std::to_string(geteuid());
  EXPECT_EQ(text, Arg("The lock file %1 is no regular file or cannot be read (owner: %3), so the list %2 is not "
                      "opened. Delete %1 or ask %3 to, or start Kelvano with a list in a folder of your own. This "
                      "window closes so that no changes are lost.\n"
                      "Plik blokady %1 nie jest zwykłym plikiem lub nie można go odczytać (właściciel: %3), dlatego "
                      "lista %2 nie zostanie otwarta. Usuń %1 lub poproś o to użytkownika %3 albo uruchom Kelvano z "
                      "listą we własnym folderze. To okno zostanie zamknięte, aby nie utracić żadnych zmian.",
                      {lock, list, QString::fromStdString(self)}));
}

// The user's own locks: one left over by a crash, whatever process it
// names, is taken over and then names this process; one naming another
// host is not (a window there may still hold it); one another process of
// this user holds keeps the plain message of a second window.
TEST(ListFileLock, TheUsersOwnLocks) {
  SharedDir dir;
  const QString list = dir.File("MAC.ini"), lock = dir.File("MAC.ini.lock");
  const QByteArray host = QByteArray::fromStdString(ThisHost());

  for (const QByteArray& leftOver : {QByteArray::number(getpid()) + "\nkelvano\n" + host + "\n",
                                     QByteArray("1\nkelvano\n") + host + "\n", QByteArray(), QByteArray("garbage")}) {
    SCOPED_TRACE(leftOver.toStdString());
    ASSERT_TRUE(WriteAll(lock, leftOver));
    {
      ListFileLock taken(list);
      ASSERT_EQ(taken.Take(kNoWait), ListFileLock::State::Held);
      EXPECT_EQ(ReadAll(lock), QByteArray::number(getpid()) + "\nkelvano\n" + host + "\n");
    }
    EXPECT_FALSE(QFileInfo::exists(lock));
  }

  ASSERT_TRUE(WriteAll(lock, "4242\nkelvano\nfar-away.example\n"));
  ListFileLock elsewhere(list);
  EXPECT_EQ(elsewhere.Take(kNoWait), ListFileLock::State::HeldElsewhere);
  EXPECT_EQ(elsewhere.HolderSeen().host, "far-away.example");
  EXPECT_EQ(elsewhere.HolderSeen().pid, 4242);
  ASSERT_TRUE(QFile::remove(lock));

  LockHolder window(list, 0);
  ASSERT_TRUE(window.Held());
  ListFileLock second(list);
  ASSERT_EQ(second.Take(kNoWait), ListFileLock::State::HeldElsewhere);
  EXPECT_EQ(second.HolderSeen().pid, window.Pid());
  EXPECT_FALSE(second.HolderSeen().otherUser);
  EXPECT_EQ(ListLockRefusalText(ListFileLock::State::HeldElsewhere, second, kGerman, list), "");
  HeldListFile held(list);
  EXPECT_FALSE(held.Open());
  EXPECT_EQ(held.RefusalMessage(kGerman), LanguageString(kGerman, kTextMsgListOpenElsewhere).arg(list));
}

// Many windows started at once on a list whose lock was left over: exactly
// one of them gets it, however their looks and replacements interleave.
TEST(ListFileLock, OfManyStartingAtOnceOnALeftOverLockOneGetsIt) {
  SharedDir dir;
  const QString list = dir.File("MAC.ini");
  constexpr int kStarters = 8;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(WriteAll(list + ".lock", "1\nkelvano\n" + QByteArray::fromStdString(ThisHost()) + "\n"));
    int go[2], results[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(done), 0);
    std::vector<pid_t> starters;
    for (int i = 0; i < kStarters; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(go[1]);
        close(results[0]);
        close(done[1]);
        char byte;
        [[maybe_unused]] ssize_t got = read(go[0], &byte, 1);  // all start when go closes
        ListFileLock lock(list);
        const char state = lock.Take(kNoWait) == ListFileLock::State::Held ? 'H' : 'n';
        [[maybe_unused]] const ssize_t written = write(results[1], &state, 1);
        got = read(done[0], &byte, 1);  // holds what it got until all have tried
        _exit(0);
      }
      starters.push_back(pid);
    }
    close(go[0]);
    close(results[1]);
    close(done[0]);
    close(go[1]);
    std::string states;
    char state;
    while (static_cast<int>(states.size()) < kStarters && read(results[0], &state, 1) == 1) states += state;
    close(done[1]);
    close(results[0]);
    for (const pid_t pid : starters) waitpid(pid, nullptr, 0);
    EXPECT_EQ(std::count(states.begin(), states.end(), 'H'), 1) << states;
    EXPECT_EQ(static_cast<int>(states.size()), kStarters);
  }
}

}  // namespace
