// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/base/capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The raw system calls: the program needs no more of libcap than this.
struct CapabilitySets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};

  bool Read() { return syscall(SYS_capget, &header, sets) == 0; }
  bool Write() { return syscall(SYS_capset, &header, sets) == 0; }
};

}  // namespace

bool ClearCapabilities() {
  // The ambient set first: it can only hold what permitted holds. A kernel
  // before 4.3 has none (EINVAL).
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return false;
  CapabilitySets none;
  return none.Write();
}

bool HoldsNoCapabilities() {
  CapabilitySets held;
  if (!held.Read()) return false;
  for (const auto& set : held.sets)
    if (set.permitted != 0 || set.effective != 0 || set.inheritable != 0) return false;
  return true;
}

void DropAllCapabilities() {
  if (getuid() == 0 || geteuid() == 0) return;
  if (ClearCapabilities()) return;
  static const char kWhy[] = "kelvano: cannot drop capabilities\n";
  (void)!write(STDERR_FILENO, kWhy, sizeof kWhy - 1);
  std::abort();
}
