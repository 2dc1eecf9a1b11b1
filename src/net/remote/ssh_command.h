// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Commands run on other computers through the system's OpenSSH client.
//
// Every run is
//   ssh -o BatchMode=yes -o ConnectTimeout=5 [-J JUMP] -- DESTINATION WORD...
// so ssh never prompts and never asks for a password, checks the host's key
// against the user's known hosts as always (a changed or unknown key fails
// the run), and takes its settings for DESTINATION from the user's
// ~/.ssh/config. "--" ends ssh's options: neither the destination nor a
// word after it is ever read as one. The runs go through RunChildPrograms
// (child_process.h): all at once, standard input /dev/null, no terminal,
// and each ended with its whole process group at its time limit or a stop.

#include "net/base/child_process.h"
#include "net/remote/remote_tokens.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

inline constexpr char kSshProgram[] = "ssh";
inline constexpr int kSshConnectTimeoutSeconds = 5;
// How long a run may take in all: the connections (a hop and its target,
// each within the connect time) and the remote command's own work.
inline constexpr std::chrono::seconds kSshTimeLimit{20};

struct SshCommand {
  std::string destination;
  std::string jump;  // -J: the relay to jump through; empty for none
  std::vector<std::string> remoteWords;
};

// ssh's argument vector for `command`, or none when its destination or jump
// host fails CheckSshDestination.
std::optional<std::vector<std::string>> SshArguments(const SshCommand& command);

struct SshOutcome {
  enum class End {
    Succeeded,        // ssh and the remote command exited 0
    Failed,           // a non-zero exit: ssh's own (255) or the remote command's
    RefusedHere,      // the destination or jump host failed the check; nothing ran
    NotStarted,       // no ssh program (startError holds errno)
    TimedOut,         // ended at its time limit
    Stopped,          // ended at a stop request
  };
  End end = End::NotStarted;
  int exitStatus = 0;  // Failed: the status; 0 when a signal ended it
  int startError = 0;
  std::optional<DestinationFault> fault;  // RefusedHere
  bool faultInJump = false;               // RefusedHere: the jump host, not the destination
  std::string output;                     // standard output
  // ssh's first line of error, or the remote command's (they share the
  // stream); empty when neither said anything.
  std::string errorLine;
  std::chrono::milliseconds timeLimit{0};  // the limit it ran under

  bool Succeeded() const { return end == End::Succeeded; }
};

struct SshRunOptions {
  std::chrono::milliseconds timeLimit = kSshTimeLimit;
  std::stop_token stop;
};

// Runs every command at once; the outcomes in the commands' order.
std::vector<SshOutcome> RunSshCommands(const std::vector<SshCommand>& commands, const SshRunOptions& options = {});
