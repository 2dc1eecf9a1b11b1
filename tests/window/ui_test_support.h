#pragma once
// Helpers shared by the main window's tests: a working directory of its own
// per test, and list files made byte by byte.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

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

// --- The echo probe needs an ICMP socket ---------------------------------
// Root (or CAP_NET_RAW) gets a raw socket, other users the ping socket where
// net.ipv4.ping_group_range lets them; elsewhere the refresh tests skip.
#include "echo_probe.h"
#include "errors.h"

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
