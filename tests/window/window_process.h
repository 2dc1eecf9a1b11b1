// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window in a process of its own, for tests that need two windows
// on one list in two processes. test_window runs it when started with
// kWindowProcessArgument, in its working directory; the window is created
// (so it reads and locks MAC.ini) but never shown (so nothing is probed).
//
// It reports on standard output, one line each:
//   box <Plain|OkCancel|Error> <text>   every message box, as it is answered
//   open-elsewhere                      the window found the list held
//   ready                               after creation
// and takes commands on standard input, one per line:
//   add <host>    adds an entry (description Büro, MAC 00-11-22-33-44-55),
//                 answers "added"
//   count         answers "count <the number of entries>"
//   close         closes the window, answers "closed <1|0>" and ends
// End of input ends it without closing the window.

inline constexpr char kWindowProcessArgument[] = "--window-process";

int RunWindowProcess();
