// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words Kelvano hands to ssh, and that ssh hands on to a remote shell.
//
// ssh joins the words of a remote command with blanks and gives the line to
// the remote user's shell, so a word is only safe where it cannot hold
// anything that shell reads specially. The words Kelvano adds to a command
// are therefore made from values it has checked and formats itself (MAC
// addresses, IPv4 addresses, a port), never passed on as read.
//
// A destination (a relay, an entry's host) is refused where ssh could read
// it as an option or a shell could read more into it: empty, starting with
// "-", holding a blank or a control character, or any character a shell or
// ssh's own "%" expansion treats specially. ssh hands the host of -J on to a
// shell as part of the command it runs for the hop, so this matters beyond
// the options.

#include "net/base/ipv4_bytes.h"
#include "net/wake/mac_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class DestinationFault {
  Empty,
  LeadingDash,       // would be read as an option
  Blank,             // would split into two words
  ControlCharacter,  // a line break, an escape, DEL
  ShellCharacter,    // one of kShellCharacters
};

// The characters a destination must not hold: what a POSIX shell gives a
// meaning (quotes, "$", "`", ";", "&", "|", redirections, globs, "~", "#",
// "!", braces and parentheses, the backslash) and ssh's "%".
inline constexpr std::string_view kShellCharacters = "'\"`$;&|<>()*?[]{}~#!\\%";

// Why `text` will not do as an ssh destination; none when it will.
std::optional<DestinationFault> CheckSshDestination(std::string_view text);

// The remote words for values: "00:11:22:aa:bb:cc", "192.0.2.7", "9".
std::string MacWord(const MacBytes& mac);
std::string AddressWord(const IPv4Bytes& address);
std::string PortWord(int port);

// A command of the user's own settings (a network's "shutdown" or
// "wake-command"), split into words at blanks. No quotes or escapes are
// read: ssh joins the words again with single blanks, and the remote shell
// reads that line as it would any other.
std::vector<std::string> SplitCommandWords(std::string_view text);

// The words of a command line that reached a forced command (ssh's
// SSH_ORIGINAL_COMMAND), split at blanks; none when it holds any character
// but letters, digits and ". : , = _ / + -" besides single blanks between the
// words. So a command appended with ";", "&&", "|", a line break, a
// backtick, "$( )" or a redirection never gets as far as its words.
std::optional<std::vector<std::string>> PlainCommandWords(std::string_view line);
