// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A copy of kelvano-ping-helper as the package installs it: in a folder every
// user may enter, carrying cap_net_raw+ep (or, when asked, nothing). Tests
// run a program as an ordinary user and point it at this copy (the programs'
// UsePingHelperAt), in a network namespace whose net.ipv4.ping_group_range
// is "1 0", so that only the helper can make a ping work.

#include <string>

class PingHelperCopy {
public:
  enum class Capability { NetRaw, None };

  // A copy of `source`: by default the helper as built.
  explicit PingHelperCopy(Capability capability = Capability::NetRaw, const std::string& source = {});
  ~PingHelperCopy();  // removes the folder
  PingHelperCopy(const PingHelperCopy&) = delete;
  PingHelperCopy& operator=(const PingHelperCopy&) = delete;

  // Empty when the copy is ready; otherwise why it cannot be made here (no
  // setcap, a nosuid mount, a file system without extended attributes).
  // Under CI a missing setcap is no reason to skip but a broken setup:
  // MustFail() says so.
  const std::string& SkipReason() const { return skipReason_; }
  bool MustFail() const { return mustFail_; }

  const std::string& Path() const { return path_; }
  const std::string& Folder() const { return folder_; }

private:
  std::string folder_, path_, skipReason_;
  bool mustFail_ = false;
};

// The helper as built in this build folder.
std::string BuiltPingHelperPath();

// The same helper built under AddressSanitizer and UBSan (in the tests'
// build only).
std::string SanitizedPingHelperPath();
