// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which computers a command line means: NAMEs matched against the list.

#include "cli/commands/list_snapshot.h"

#include <string>
#include <vector>

struct NamedTarget {
  enum class Kind {
    Entry,    // an entry of the list, at `position`
    Host,     // status: a host name or address that no entry has
    Mac,      // wake: a MAC address given directly
    Unknown,  // wake: neither an entry nor a MAC address
  };
  Kind kind = Kind::Unknown;
  int position = -1;
  std::string name;  // the NAME as given

  friend bool operator==(const NamedTarget&, const NamedTarget&) = default;
};

enum class NameUse { Status, Wake };

// Every entry whose host name (ASCII letters in any case), description
// (exactly) or MAC text (the same twelve hex digits, whatever their case and
// separators) equals a NAME, in list order, each entry once. A NAME that no
// entry has stays a target of its own, as Host for status and as Mac or
// Unknown for wake (Mac: LooksLikeMacText, or a MAC address in a notation
// ParseMacAddress reads, such as /etc/ethers' 8:0:20:1:2:3). Targets follow the order of the NAMEs. NAMEs and the
// list's texts are compared as UTF-8.
std::vector<NamedTarget> MatchNames(const std::vector<ListedComputer>& list, const std::vector<std::string>& names,
                                    NameUse use);

// Hex digits and the separators "-", ":" and "." only, twelve digits in all.
bool LooksLikeMacText(const std::string& text);
