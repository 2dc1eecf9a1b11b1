// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// kelvano --help and kelvano --version: answered on standard output before
// the application exists, so that asking opens no window, reads no list and
// leaves no MAC.ini.lock behind.

#include <optional>

// The exit status when the arguments ask for the help (-h, --help) or the
// version (-V, --version), before any "--"; nothing when they do not. Every
// other argument is left to Qt, as it always was.
std::optional<int> AnswerInformationArguments(int argc, char** argv);
