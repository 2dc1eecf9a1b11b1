// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far an operation raises the process's resident memory, read from
// /proc/self/status: at its peak, and what it leaves behind. Writing 5 to
// clear_refs sets the peak back to the current size; freed memory is handed
// back to the system before each reading.

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

// A field of /proc/self/status in kB, such as "VmRSS"; -1 without it.
inline std::int64_t ProcStatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return -1;
}

struct MemoryUse {
  double peakMB;
  double keptMB;
};

inline MemoryUse MeasureMemory(const std::function<void()>& operation) {
  malloc_trim(0);
  const std::int64_t before = ProcStatusKilobytes("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";
  operation();
  const std::int64_t peak = ProcStatusKilobytes("VmHWM");
  malloc_trim(0);
  const std::int64_t after = ProcStatusKilobytes("VmRSS");
  return {(peak - before) / 1024.0, (after - before) / 1024.0};
}
