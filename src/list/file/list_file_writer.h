// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing the list in the newer list-file format to any writable device.

#include "list/model/computer_entry.h"

#include <QList>

class QIODevice;

// Writes the entries, in order, with the list's check-box setting (the list
// flags, and what an unset mark reports: ReportsChecked); false as soon as
// the device refuses a write (what reached the device by then is the
// caller's to discard).
//
// Limits of the format: a text longer than 65535 bytes is cut to its first
// 65535; an entry keeps at most 32767 texts (caption and sub-items), as the
// count is read back as a signed 16-bit value.
bool WriteListTo(const QList<ComputerEntry>& entries, bool checkboxes, QIODevice& device);

// How many bytes WriteListTo writes for the entries, counted without keeping
// them (the space a save reserves, the size an update checks).
qint64 WrittenListSize(const QList<ComputerEntry>& entries, bool checkboxes);
