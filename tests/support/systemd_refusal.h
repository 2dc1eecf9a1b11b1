// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "net/base/child_process.h"

#include <string>

// The words systemd opens its refusal of a calendar expression with, read
// from systemd-analyze itself: the tests expect the program to pass them on
// whole, in whatever words this systemd uses.
inline std::string SystemdCalendarRefusal() {
  const std::string line = RunChildProgram({{"systemd-analyze", "calendar", "Mon..Fry 07:00"}, {}}).FirstErrorLine();
  return line.substr(0, line.find(" 'Mon..Fry 07:00'"));
}
