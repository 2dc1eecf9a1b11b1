// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes of the list file "MAC.ini", named once for its reader and writer.
//
// Newer format (the one written):
//   "LISTVIEW01"                      marker, 10 bytes, no terminator
//   list flags, 1 byte                bit 7: the list shows check boxes
//   entries until the end of the file, each:
//     text count, 2 bytes LE          caption + sub-items; read as signed
//     entry flags, 1 byte             bit 0: checked, bit 7: copy of the list
//                                     flags; absent when the count is <= 0
//     texts, each:
//       length, 2 bytes LE, then that many bytes
//
// Older format (read only): per entry the letter "T" (checked) or any other
// byte (unchecked), the caption, each sub-item after a 00 byte, then 01.
// Integers are little-endian; texts are stored byte for byte. Data that ends
// inside an entry, in either format, is damaged (ListReadEnd::Damaged).
// The manual page dist/kelvano-list.5 describes all of it for users.

#include <QByteArrayView>

#include <cstddef>

inline constexpr QByteArrayView kListFileMarker("LISTVIEW01");

inline constexpr unsigned char kListFlagCheckboxes = 0x80;
inline constexpr unsigned char kEntryFlagChecked = 0x01;

// The older format's separators: 00 starts the next sub-item, 01 ends the
// entry. Its check letter for a checked entry:
inline constexpr char kOldSubItemSeparator = 0x00;
inline constexpr char kOldEntryTerminator = 0x01;
inline constexpr char kOldCheckedLetter = 'T';

// The reader keeps at most this many bytes of one text and skips the rest of
// a longer one, so the entries after it stay readable.
inline constexpr qsizetype kMaxReadTextLength = 2049;

// The writer's limits: a length is 16 bits unsigned, and the reader takes the
// text count as signed, so an entry holds at most 32767 texts.
inline constexpr qsizetype kMaxWrittenTextLength = 0xFFFF;
inline constexpr qsizetype kMaxWrittenTextCount = 0x7FFF;

// The largest list file that is read: 16 MiB, 200,000 entries and 1,000,000
// texts in all (a typical entry takes about 50 bytes and 4 texts, so 100,000
// entries are about 5 MB). A larger file is refused whole, before its size
// or as soon as a count passes, and is never written over (see
// HeldListFile). The texts are counted because an empty one costs a byte in
// the older format and far more in memory.
inline constexpr qint64 kMaxListFileBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kMaxListFileEntries = 200000;
inline constexpr qsizetype kMaxListFileTexts = 1000000;
