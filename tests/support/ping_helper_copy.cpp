// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ping_helper_copy.h"

#include <sys/statvfs.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Puts a copy of a ping helper into a fresh temporary folder and tries to give it a file
// capability. Failure to make the folder or the copy throws, while a capability that cannot be
// given only fills skipReason_, so callers check that before relying on the copy. This mode, 0755,
// goes on both folder and file.
constexpr auto kEveryoneMayRun = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;

// setcap from PATH, or from the sbin folders a user's PATH may leave out.
std::string FindSetcap() {
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"})
    if (fs::exists(fs::path(folder) / "setcap")) return (fs::path(folder) / "setcap").string();
  return {};
}

// Appends to `output` and returns -1 when the command could not be started or did not exit
// normally.
int RunQuietly(const std::string& command, std::string& output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string BuiltPingHelperPath() { return KELVANO_BUILT_PING_HELPER; }

#ifdef KELVANO_SANITIZED_PING_HELPER
std::string SanitizedPingHelperPath() { return KELVANO_SANITIZED_PING_HELPER; }
#endif

PingHelperCopy::PingHelperCopy(Capability capability, const std::string& source) {
  char folder[] = "/tmp/kvt-pinghelper-XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
  folder_ = folder;
  // mkdtemp makes the folder with mode 0700, which would keep an ordinary user from reaching the
  // helper.
  fs::permissions(folder_, kEveryoneMayRun);
  path_ = (fs::path(folder_) / "kelvano-ping-helper").string();
  fs::copy_file(source.empty() ? BuiltPingHelperPath() : source, path_);
  fs::permissions(path_, kEveryoneMayRun);
  if (capability == Capability::None) return;

  struct statvfs mount {};
  // Checked up front because setcap can succeed on such a mount while the kernel ignores the
  // capability at exec.
  if (statvfs(folder_.c_str(), &mount) != 0 || (mount.f_flag & ST_NOSUID)) {
    skipReason_ = folder_ + " is on a nosuid mount: file capabilities do not apply";
    return;
  }
  const std::string setcap = FindSetcap();
  if (setcap.empty()) {
    skipReason_ = "setcap is missing (package libcap2-bin)";
    // Only the variable's presence counts, whatever its value.
    mustFail_ = std::getenv("CI") != nullptr;  // CI installs it
    return;
  }
  std::string output;
  if (RunQuietly(setcap + " cap_net_raw+ep " + path_, output) != 0)
    skipReason_ = "setcap cannot give " + path_ + " a file capability here: " + output;
}

PingHelperCopy::~PingHelperCopy() {
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}
