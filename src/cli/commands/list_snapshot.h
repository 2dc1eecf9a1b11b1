// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computer list as the commands see it: the list file read once into
// UTF-8 texts and ready packets, so that matching NAMEs and printing reports
// (and their tests) deal in plain strings.

#include "net/base/errors.h"
#include "net/wake/magic_packet.h"

#include <optional>
#include <string>
#include <vector>

struct ListedComputer {
  std::string hostBytes;  // the caption exactly as the list holds it: what the resolver is given
  // UTF-8, decoded from the list's code page; empty where the entry has no such sub-item.
  std::string host;
  std::string description;
  std::string mac;
  std::string status;
  // What the window's wake action makes of this entry: the magic packet,
  // or why there is none: no MAC sub-item at all, or the fault of its MAC
  // text (whose quote is decoded to UTF-8 here).
  std::string packet;
  bool noMac = false;
  std::optional<MacTextFault> macFault{};
};

// Reads the list file at `path` as the window reads it, without building
// the window's list model. Throws CliError (error_reasons.h), worded in the
// message language: "no-list-file" when there is no file at `path` (the
// message names it with its full path, so the user sees where it was looked
// for), "list-unreadable" when it cannot be opened or is no regular file,
// "list-read-error" when reading fails part-way, "list-too-large" when it
// is over the list file's limits, "list-damaged" when it ends inside an
// entry (the window would show only the entries before it).
std::vector<ListedComputer> ReadListForCli(const std::string& path);

// The message of ReadListForCli's "no-list-file".
std::string NoListFileMessage(const std::string& path);

// kelvano-cli's words for an error that reading the list at `path` to
// change it threw (ReadListFileForUpdate, whose messages are the window's):
// what ReadListForCli finds wrong with the file (it cannot be opened, a
// read error, over the limits), otherwise the error's reason (ReasonOf: a
// window that holds the list, a list that would not come back whole).
std::string ListReadFailure(const std::string& path, const KelvanoError& error);

// The same for writing it (WriteListFileForUpdate): "cannot write the list
// file <path>; it stays as it was", with the reason where there is more to
// say than the window's "cannot be created".
std::string ListWriteFailure(const std::string& path, const KelvanoError& error);
