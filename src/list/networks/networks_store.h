// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The networks file on disk: where it is, reading it, and saving it as
// safely as the list file (replaced whole, under a lock, and only when
// nobody changed it since it was read).

#include "list/networks/networks_file.h"

#include <QByteArray>
#include <QString>

#include <optional>

// $XDG_CONFIG_HOME/kelvano/networks.ini; without an absolute
// XDG_CONFIG_HOME, ~/.config/kelvano/networks.ini.
QString NetworksFilePath();

struct NetworksRead {
  NetworksFile file;  // no networks when the file is missing or has a problem
  std::optional<NetworksProblem> problem;
  bool exists = false;
  QByteArray bytes;  // the file's contents as read, for SaveNetworksFile
};

// Reads the file at `path`. A missing file is no problem: there are no
// networks then, and everything is reached directly; so is a file this user
// cannot see for a folder on its path that is closed to it. A file that is no
// regular file, cannot be read or is larger than kMaxNetworksFileBytes is
// a problem without a line.
NetworksRead ReadNetworksFile(const QString& path);

enum class NetworksSaved {
  Saved,
  Locked,            // another program is saving it (its lock is held)
  ChangedMeanwhile,  // it is no longer what `asRead` holds; it stays as it is
  NotWritten,        // it could not be written; it stays as it was
};

// Writes `file` at `path` (making its folder where needed), under the
// file's lock (ListFileLock: "networks.ini.lock"), when the file still is
// what `asRead` read.
NetworksSaved SaveNetworksFile(const NetworksFile& file, const QString& path, const NetworksRead& asRead);

// The message for a save that did not happen, in the language at `language`.
QString NetworksSavedText(NetworksSaved saved, const QString& path, int language);
