// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For the benchmarks of the main window: one QApplication under the
// offscreen platform for the whole program, list files made byte by byte,
// and a working directory holding one for the life of a case, the first
// painted frame of a window, and the event loop's longest gap.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

// The application, made at the first call. `first` runs before it is made
// (before Qt starts any thread). It is never destroyed: at exit, Qt's own
// globals may already be gone and its destructor then crashes; the end of
// the process frees it.
inline QApplication& Application(const char* name, const std::function<void()>& first = {}) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static QApplication* app = [&first] {
    if (first) first();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A list file in the newer format of `count` entries: entry i has the host
// `host(i)`, the description "Rechner <i>", one MAC address and a blank
// status.
inline QByteArray ListFile(int count, const std::function<QByteArray(int)>& host) {
  QByteArray bytes("LISTVIEW01");
  bytes.append('\0');
  auto text = [&bytes](const QByteArray& t) {
    bytes.append(static_cast<char>(t.size()));
    bytes.append('\0');
    bytes.append(t);
  };
  for (int i = 0; i < count; ++i) {
    bytes.append("\x04\x00\x01", 3);
    text(host(i));
    text("Rechner " + QByteArray::number(i));
    text("00-11-22-33-44-55");
    text(" ");
  }
  return bytes;
}

// A fresh working directory for the life of the case, with `listFile` as
// its MAC.ini (none when it is empty).
class ListFolder {
public:
  explicit ListFolder(const QByteArray& listFile) : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
    if (listFile.isEmpty()) return;
    QFile file("MAC.ini");
    file.open(QIODevice::WriteOnly);
    file.write(listFile);
  }
  ~ListFolder() { QDir::setCurrent(previous_); }

private:
  QTemporaryDir dir_;
  QString previous_;
};

// Sees the first paint of a window. Once the event loop has handled it the
// frame is drawn: the window's children paint in the same flush.
class FirstPaint : public QObject {
public:
  explicit FirstPaint(QWidget& window) { window.installEventFilter(this); }
  bool Seen() const { return seen_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen_ = true;
    return QObject::eventFilter(watched, event);
  }

private:
  bool seen_ = false;
};

// The longest stretch without event processing while alive, seen by a
// 2 ms timer.
class GapWatch {
public:
  GapWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    clock_.start();
    timer_.start(2);
  }
  double LongestMs() {
    Tick();
    return longestNs_ / 1e6;
  }

private:
  void Tick() {
    const qint64 now = clock_.nsecsElapsed();
    longestNs_ = std::max(longestNs_, now - lastNs_);
    lastNs_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0;
  qint64 longestNs_ = 0;
};
