#pragma once
// The computer list as the commands see it: plain texts, read from the list
// file by the list layer behind one function. Everything else of
// kelvano-cli works without Qt, so a command that needs no list file never
// loads it (loading Qt Core costs more than waking a thousand computers).

#include <functional>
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
  // What the window's wake action makes of this entry: the magic packet, or
  // the message it shows instead (a MAC text that cannot be converted, an
  // entry without a MAC sub-item).
  std::string packet;
  std::string packetError;
};

struct ListReading {
  std::vector<ListedComputer> entries;
  std::string error;  // the window's message when the file cannot be read
};

// Reads the list file at `path` (as the window reads it; a damaged file
// yields what could be read).
using ListReader = std::function<ListReading(const std::string& path)>;
