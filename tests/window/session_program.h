// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests that end the real program's session give it and look for:
// a list of many entries in the older format, which the program writes back
// in the newer one, and the process a lock file names.
#include "ui_test_support.h"
#include "window_program.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <gtest/gtest.h>

// A list of `count` entries in the older format, each checked, on the host
// 127.0.0.1 (so the first refresh probes one address), told apart by their
// descriptions; the program writes it back in the newer format at its end.
inline QByteArray OlderList(int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i)
    bytes += QByteArray("T127.0.0.1") + '\0' + "pc-" + QByteArray::number(i) + '\0' + "00-11-22-33-44-55" + '\0' +
             " " + '\x01';
  return bytes;
}

// Whether `bytes` is OlderList(count) saved in the newer format, whole.
inline ::testing::AssertionResult IsOlderListSaved(const QByteArray& bytes, int count) {
  const auto entries = NewerFormatEntries(bytes);
  if (entries.size() != count)
    return ::testing::AssertionFailure() << entries.size() << " entries in " << bytes.size() << " bytes, not " << count;
  for (int i = 0; i < count; ++i) {
    const QList<QByteArray> expected{"127.0.0.1", "pc-" + QByteArray::number(i), "00-11-22-33-44-55"};
    if (entries[i].size() != 4 || entries[i].mid(0, 3) != expected)
      return ::testing::AssertionFailure() << "entry " << i << " is " << entries[i].join('|').toStdString();
  }
  return ::testing::AssertionSuccess();
}

// The process id a lock file names (its first line), 0 for none.
inline pid_t LockHolder(const QString& lock) {
  return static_cast<pid_t>(ReadFile(lock).split('\n').value(0).toLongLong());
}
