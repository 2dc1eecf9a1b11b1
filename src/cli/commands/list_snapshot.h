#pragma once
// The computer list as the commands see it: the list file read once into
// UTF-8 texts and ready packets, so that matching NAMEs and printing reports
// (and their tests) deal in plain strings.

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

// Reads the list file at `path` as the window reads it (a damaged file
// yields what could be read), without building the window's list model.
// Throws KelvanoError with the window's message when the file cannot be
// opened or is no regular file, when reading it fails part-way, and when it
// is over the list file's limits.
std::vector<ListedComputer> ReadListForCli(const std::string& path);
