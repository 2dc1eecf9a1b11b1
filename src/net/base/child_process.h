// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running other programs (ssh, systemd's tools, a user's command) and
// waiting for them, without a shell and without Qt, so that the window, its
// workers and kelvano-cli run them the same way.
//
// A program is named by its argument vector alone and found on PATH; no
// shell ever reads the words, so nothing in them can change what runs. Any
// number of programs run at the same time, watched by one poll loop on the
// calling thread; each ends on its own, at its time limit, or when a stop
// is requested, and the call returns when all have ended.
//
// A child starts in a process group of its own, with no signal blocked or
// ignored (whatever the caller blocks for its own signal handling), and
// with only its three standard descriptors; its standard input is
// /dev/null, so nothing ever waits for the user to type. Ending one early sends its
// whole group SIGTERM and, if it is still there after a short grace time,
// SIGKILL: an ssh that hangs on a dead network takes nothing with it.

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

struct ChildProgram {
  std::vector<std::string> arguments;  // arguments[0] is looked up on PATH
  // "NAME=VALUE" entries set for this child on top of the caller's
  // environment (a value for a NAME the caller has replaces it).
  std::vector<std::string> environment;
};

struct ChildRunOptions {
  // How long each child may run, from its start; zero: as long as it likes.
  std::chrono::milliseconds timeLimit{0};
  // Standard output and standard error are kept up to this many bytes each;
  // the rest is read and dropped, so a chatty child never blocks.
  std::size_t keptOutputBytes = 1 << 20;
  // The children write to the caller's standard output and error instead of
  // to pipes (a user's command that reports to the terminal).
  bool inheritOutput = false;
  // For a command-line program running a user's command: while the
  // children run, SIGINT, SIGTERM and SIGHUP sent to the caller (Ctrl+C,
  // a closed terminal) end them as a stop does, and the caller goes on to
  // say so; otherwise the caller would end alone and leave its children,
  // each in a process group of its own, running. One such run at a time.
  bool endOnCallerSignals = false;
  std::stop_token stop;
};

struct ChildResult {
  enum class End {
    Exited,      // exitStatus holds its status
    Signalled,   // signal holds the signal that ended it
    TimedOut,    // ended by us at its time limit
    Stopped,     // ended by us at a stop request
    NotStarted,  // startError holds errno (ENOENT: no such program)
  };
  End end = End::NotStarted;
  int exitStatus = 0;
  int signal = 0;
  int startError = 0;
  std::string output;  // standard output, up to keptOutputBytes
  std::string errors;  // standard error, up to keptOutputBytes
  // endOnCallerSignals: the signal the caller got that ended the child
  // (End::Stopped); 0 when none came.
  int callerSignal = 0;

  bool Succeeded() const { return end == End::Exited && exitStatus == 0; }
  // The first line of standard error that holds more than blanks, without
  // its line end; empty when there is none.
  std::string FirstErrorLine() const;
};

// Runs every program at once and returns their results in the same order.
std::vector<ChildResult> RunChildPrograms(const std::vector<ChildProgram>& programs,
                                          const ChildRunOptions& options = {});

// One program.
ChildResult RunChildProgram(const ChildProgram& program, const ChildRunOptions& options = {});
