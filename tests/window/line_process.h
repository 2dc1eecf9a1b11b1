// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A child process that a test talks to line by line: commands on its
// standard input, answers read from its standard output up to an expected
// line. Used for window processes (window_process.h) and scripts that start
// one. It is killed, if still running, when the test is done with it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class LineProcess {
public:
  // How a wait for a line ends that the process never gives.
  enum class Silence {
    Fails,  // a test failure that names the lines read so far
    Ends,   // quietly: the caller looks at what came (a script may end early)
  };

  // Starts `program` under the offscreen platform with LANG=C.UTF-8 (and
  // whatever `environment` adds), in `folder` when one is given. Each wait
  // gives up after `waitMs`.
  LineProcess(const QString& program, const QStringList& arguments, int waitMs, Silence silence,
              const QString& folder = {}, const QProcessEnvironment& environment = {})
      : waitMs_(waitMs), silence_(silence) {
    if (!folder.isEmpty()) process_.setWorkingDirectory(folder);
    QProcessEnvironment combined = QProcessEnvironment::systemEnvironment();
    combined.insert("QT_QPA_PLATFORM", "offscreen");
    combined.insert("LANG", "C.UTF-8");
    combined.insert(environment);
    process_.setProcessEnvironment(combined);
    process_.start(program, arguments);
  }
  ~LineProcess() {
    if (process_.state() != QProcess::NotRunning) Kill();
  }
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  // Every line up to and including `last`; with Silence::Ends, the lines
  // that came before the process fell silent or ended.
  QStringList LinesUntil(const QString& last) {
    QStringList lines;
    while (lines.isEmpty() || lines.last() != last) {
      if (!process_.canReadLine() && !process_.waitForReadyRead(waitMs_)) {
        if (silence_ == Silence::Fails)
          ADD_FAILURE() << "no \"" << last.toStdString() << "\" after " << lines.join(" | ").toStdString();
        return lines;
      }
      while (process_.canReadLine() && (lines.isEmpty() || lines.last() != last))
        lines.append(QString::fromUtf8(process_.readLine()).chopped(1));
    }
    return lines;
  }

  // Sends one command line, then reads up to its answer.
  QStringList Command(const QString& command, const QString& answer) {
    process_.write((command + "\n").toUtf8());
    return LinesUntil(answer);
  }

  void Kill() {
    process_.kill();
    process_.waitForFinished(waitMs_);
  }

  // The exit status once the process has ended (or given up waiting).
  int ExitCode() {
    process_.waitForFinished(waitMs_);
    return process_.exitCode();
  }

  // True when the process ends by itself with exit status 0.
  bool Ended() { return process_.waitForFinished(waitMs_) && process_.exitCode() == 0; }

  QString Errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
  QProcess process_;
  int waitMs_;
  Silence silence_;
};
