// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real kelvano-cli inside network namespaces that a test makes: runs in
// the foreground or the background, their output kept in files of the
// test's folder, and list files there that an unprivileged run can read.

#include "cli_test_support.h"
#include "support/netns_lab.h"
#include "support/unprivileged_user.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

class CliNetnsFixture : public testing::Test {
protected:
  void SetUp() override {
    if (auto why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(dir_.isValid());
    // An unprivileged run must read the list file.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
  }

  // kelvano-cli inside `ns`, optionally behind a prefix (setpriv) and with
  // more environment (LC_ALL), with standard output and standard error kept
  // apart.
  CliRun Cli(const std::string& ns, const std::vector<std::string>& args,
             const std::vector<std::string>& prefix = {}, const std::map<std::string, std::string>& env = {}) {
    const Files files = NextFiles();
    const int exitStatus = lab_.Exec(ns, Command(files, args, prefix), cliSeconds_, env).exitCode;
    return {exitStatus, ReadFile(files.out), ReadFile(files.err)};
  }

  // The same in the background; standard output and standard error go to
  // files of their own, so a test can watch them meanwhile.
  struct Background {
    std::string out, err;
    std::future<NetnsLab::Result> done;
  };

  Background Start(const std::string& ns, const std::vector<std::string>& args,
                   const std::vector<std::string>& prefix = {}) {
    const Files files = NextFiles();
    Background run{files.out, files.err, {}};
    run.done = std::async(std::launch::async, [this, ns, argv = Command(files, args, prefix)] {
      return lab_.Exec(ns, argv, cliSeconds_);
    });
    return run;
  }

  CliRun Finish(Background& run) {
    const int exitStatus = run.done.get().exitCode;
    return {exitStatus, ReadFile(run.out), ReadFile(run.err)};
  }

  // MAC.ini in the test's folder, readable by everyone.
  std::string WriteList(const QList<ComputerEntry>& entries) {
    const QString path = dir_.filePath("MAC.ini");
    WriteEntries(entries, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    return path.toStdString();
  }

  NetnsLab lab_;
  QTemporaryDir dir_;
  // How long the lab lets one run take before it ends it.
  int cliSeconds_ = 60;

private:
  // Where one run's standard output and standard error go.
  struct Files {
    std::string out, err;
  };

  Files NextFiles() {
    const QString tag = QString::number(runs_++);
    return {dir_.filePath("out" + tag).toStdString(), dir_.filePath("err" + tag).toStdString()};
  }

  static std::vector<std::string> Command(const Files& files, const std::vector<std::string>& args,
                                          const std::vector<std::string>& prefix) {
    std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >'" + files.out + "' 2>'" + files.err + "'"};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    argv.push_back(KELVANO_CLI_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  int runs_ = 0;
};
