// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the main window's tests: a working directory of its own
// per test, list files made byte by byte, and waiting for the window's
// refresh.

#include "window/Unit1.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

// Makes a fresh temporary folder the working directory while alive.
class ScratchWorkingDirectory {
public:
  ScratchWorkingDirectory() : previous_(QDir::currentPath()) {
    EXPECT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  ~ScratchWorkingDirectory() { QDir::setCurrent(previous_); }
  QString Path() const { return dir_.path(); }

private:
  QTemporaryDir dir_;
  QString previous_;
};

// The list file in its newer format: the marker, list flags 00, then each
// entry as text count, entry flags 01 and its length-prefixed texts.
inline QByteArray ListFileBytes(const QList<QList<QByteArray>>& entries) {
  QByteArray bytes("LISTVIEW01");
  bytes.append('\0');
  auto appendU16 = [&bytes](int value) {
    bytes.append(static_cast<char>(value & 0xff));
    bytes.append(static_cast<char>((value >> 8) & 0xff));
  };
  for (const auto& texts : entries) {
    appendU16(static_cast<int>(texts.size()));
    bytes.append('\x01');
    for (const auto& text : texts) {
      appendU16(static_cast<int>(text.size()));
      bytes.append(text);
    }
  }
  return bytes;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// --- Waiting for the refresh -----------------------------------------------
// The refresh runs on while the event loop turns; tests turn it until the
// refresh has ended. Bounded, so a refresh that never ends fails the test
// rather than hanging it (no probe of a test takes near that long).
inline constexpr int kRefreshWaitMs = 30000;

inline testing::AssertionResult TurnEventLoopUntil(const std::function<bool()>& done, const char* what) {
  if (!done()) {
    // An event loop as the program's own: it turns as fast as events come
    // (a refresh writes its statuses a few milliseconds per turn), and looks at `done` often.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    look.start(5);
    QTimer::singleShot(kRefreshWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (done()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << what << " did not happen";
}

// F5: a refresh, waited for to its end.
inline testing::AssertionResult RefreshAndWait(TForm1& form) {
  form.FormShow();
  return TurnEventLoopUntil([&form] { return !form.Refreshing(); }, "the end of the refresh");
}

// The start as the program makes it: the first refresh, then the window
// shown; waited for until the window is visible.
inline testing::AssertionResult StartAndWait(TForm1& form) {
  form.ShowAfterFirstRefresh();
  return TurnEventLoopUntil([&form] { return form.isVisible(); }, "the window's showing");
}

// --- The echo probe needs an ICMP socket ---------------------------------
// Root (or CAP_NET_RAW) gets a raw socket, other users the ping socket where
// net.ipv4.ping_group_range lets them; elsewhere the refresh tests skip.
#include "net/base/errors.h"
#include "net/probe/echo_probe.h"

#include <cstring>

inline bool EchoSocketAvailable() {
  EchoProbe probe;
  probe.Host = "127.0.0.1";
  probe.ReceiveTimeout = 1000;
  try {
    probe.Probe();
  } catch (const KelvanoError& error) {
    if (std::strcmp(error.what(), kMsgCannotAllocateSocket) == 0) return false;
    throw;
  }
  return true;
}

#define KELVANO_NEEDS_ECHO_SOCKET()                                                          \
  if (!EchoSocketAvailable())                                                                \
  GTEST_SKIP() << "no ICMP socket may be opened here (needs root, CAP_NET_RAW or "           \
                  "net.ipv4.ping_group_range)"
