#pragma once
// One row of the computer list.

#include <QByteArray>
#include <QList>

enum class CheckedMark { Unset, Checked, Unchecked };

// Texts are bytes in the list's 8-bit code page (see TextCodec), kept exactly
// as typed or read. Sub-item 0 is the description, 1 the MAC text, 2 the
// status; an entry read from a file may have fewer or more.
struct ComputerEntry {
  QByteArray caption;  // the host name
  QList<QByteArray> subItems;
  CheckedMark mark = CheckedMark::Unset;

  friend bool operator==(const ComputerEntry&, const ComputerEntry&) = default;
};

inline constexpr int kSubItemDescription = 0;
inline constexpr int kSubItemMac = 1;
inline constexpr int kSubItemStatus = 2;

// The status of an entry that was never refreshed: one blank.
inline constexpr char kNewEntryStatus[] = " ";
