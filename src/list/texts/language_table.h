// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's texts in three languages: the language table (the main
// window's StringHolder). Qt Core only, so that kelvano-cli words its
// messages with the window's texts.
//
// The table holds three lists of texts, addressed by position (0 German,
// 1 English, 2 Polish) and by index: the 26 texts every window has shown
// since the first version, then the texts added since (the list file's
// messages, finding computers on the network, schedules), which keep the first 26
// where they always were. Texts are kept exactly as the program
// shows them, blanks and spellings included: other code compares against
// some of them (the off status decides whether a computer can be woken).

#include <QString>

// The lists of the table, in order, by the names the table gives them.
inline constexpr int kLanguageCount = 3;
inline constexpr int kLanguageTextCount = 26;     // the original texts, 0..25
inline constexpr int kLanguageTextTotal = 77;     // with the added ones

// Indexes of the texts in each list.
enum LanguageText : int {
  kTextProgramMenu = 0,        // first top-level menu
  kTextNewEntry = 1,           // the new-entry items of both menus
  kTextDeleteEntry = 2,        // the delete-entry items of both menus
  kTextRefreshList = 3,        // the refresh-list items of both menus
  kTextLanguageMenu = 4,       // the language submenu
  kTextExit = 5,               // the exit item
  kTextHelpMenu = 6,           // second top-level menu
  kTextAbout = 7,              // the about item
  kTextColumnComputer = 8,     // list column 0; add dialog host label
  kTextColumnDescription = 9,  // list column 1; add dialog description label
  kTextColumnMac = 10,         // list column 2; add dialog MAC label
  kTextColumnPing = 11,        // list column 3
  kTextWakeButton = 12,
  kTextAddCaption = 13,        // add dialog caption
  kTextAddButton = 14,         // add dialog button
  kTextMsgHostMissingPrefix = 15,
  kTextMsgHostMissingSuffix = 16,
  kTextStatusOnSuffix = 17,
  kTextStatusError = 18,
  kTextStatusOff = 19,
  kTextMsgDeleteConfirm = 20,
  kTextMsgDeleteCaption = 21,
  kTextMsgNoSelection = 22,
  kTextMsgMacInvalid = 23,
  kTextMsgMacExample = 24,
  kTextAddGroupBox = 25,       // add dialog group box
  // Added: the list file. %1 is the list file's name.
  kTextMsgListKeptAsBackup = 26,   // at close, after a file not read whole; %2 the name it is kept under
  kTextMsgListOpenElsewhere = 27,  // at start, when another window holds the list
  kTextMsgListTooLarge = 28,       // at start; the limits: %2 in MiB, %3 in entries, %4 in texts
  // Added: finding computers on the network (the search dialog, Unit4).
  kTextSearchComputers = 29,       // the find-computers items of both menus
  kTextSearchCaption = 30,         // the search dialog's caption
  kTextSearchColumnName = 31,      // its columns: name, address, (MAC: kTextColumnMac,) whether listed
  kTextSearchColumnAddress = 32,
  kTextSearchColumnList = 33,
  kTextSearchInList = 34,          // a computer whose MAC address the list has
  kTextSearchNew = 35,             // one it lacks
  kTextSearchAdd = 36,             // the button that adds the ticked computers
  kTextSearchCancel = 37,          // the button that closes without adding
  kTextSearchRunning = 38,         // %1 the networks searched
  kTextSearchResult = 39,          // %1 computers found, %2 of them new
  kTextSearchNothingFound = 40,
  kTextSearchNoNetwork = 41,
  kTextSearchTooLarge = 42,        // %1 the networks left out, %2 the largest prefix searched
  kTextSearchFailed = 43,          // %1 the error
  kTextSearchNamesMissing = 44,    // %1 addresses without an answer, %2 the seconds waited
  // Added: a lock that is not this user's on this host, or cannot be used
  // (ListLockRefusalText). %1 is the list's name unless noted.
  kTextMsgListOpenForUser = 45,    // %2 the user, %3 the process, %4 the lock file
  kTextMsgListOpenOnHost = 46,     // %2 the host, %3 the user, %4 the process, %5 the lock file
  kTextMsgLockFileUnusable = 47,   // %1 the lock file, %2 the list, %3 its owner
  kTextMsgLockFileLeftOver = 48,   // %1 the lock file, %2 the list, %3 its owner, %4 the process it names
  kTextMsgWindowCloses = 49,       // the window's close after one of those
  // Added: a list file that ends inside an entry. %1 the list file, %2 the
  // entry's number (from 1), %3 the byte it begins at (from 0).
  kTextMsgListDamaged = 50,
  // Added: addresses the search of the networks could not ask about.
  kTextSearchTableFull = 51,       // %1 addresses the full neighbour table left unasked
  kTextSearchNotAsked = 52,        // %1 addresses that could not be asked, %2 why
  // Added: the refresh could make no probe at all (no ICMP socket, no usable
  // ping helper); said once instead of once per computer.
  kTextMsgNoPing = 53,
  // Added: wakes on a schedule (the schedule dialog, Unit5).
  kTextSchedule = 54,                 // the schedule items of both menus
  kTextScheduleCaption = 55,          // the dialog's caption
  kTextScheduleFor = 56,              // %1 the selected computers
  kTextScheduleColumnWhen = 57,       // its columns: when, next time, computers
  kTextScheduleColumnNext = 58,
  kTextScheduleColumnComputers = 59,
  kTextScheduleRemove = 60,           // the button that removes the chosen schedule
  kTextScheduleAddGroup = 61,         // the group box of a new schedule
  kTextScheduleDayShort = 62,         // the day check boxes, Monday first, comma-separated
  kTextScheduleDayNames = 63,         // the same days' full names, for screen readers
  kTextScheduleTime = 64,             // the time's label
  kTextScheduleExpression = 65,       // the calendar expression's label
  kTextScheduleAdd = 66,              // the button that adds the schedule
  kTextScheduleClose = 67,            // the button that closes the dialog
  kTextScheduleReading = 68,          // status: reading the schedules
  kTextScheduleNone = 69,             // status: none for these computers
  kTextScheduleWorking = 70,          // status: adding or removing
  kTextScheduleAdded = 71,            // %1 the ID, %2 the calendar, %3 the next time
  kTextScheduleRemoved = 72,          // %1 the ID
  kTextScheduleBadCalendar = 73,      // %1 systemd's reason
  kTextScheduleNoManager = 74,        // %1 the command that starts it
  kTextScheduleFailed = 75,           // %1 what failed
  kTextScheduleRemoveConfirm = 76,    // %1 the ID, %2 the calendar; the caption is kTextScheduleRemove
};

// Language codes as the language items pass them.
inline constexpr char kLanguageGerman[] = "DE";
inline constexpr char kLanguageEnglish[] = "EN";
inline constexpr char kLanguagePolish[] = "PL";

// 0 for "DE", 1 for "EN", 2 for "PL"; any other code (also lower case or
// padded) falls back to 0, German.
int LanguagePosition(const QString& code);

// True for exactly "DE", "EN" and "PL".
bool IsKnownLanguage(const QString& code);

// The name under which the table keeps the list at `position`:
// "Deutsch", "Englisch", "Polnisch".
QString LanguageListName(int position);

// Text `index` (0..kLanguageTextTotal-1) of the list at `position` (0..2). Out-of-range
// arguments are a programming error and throw std::out_of_range.
QString LanguageString(int position, int index);
