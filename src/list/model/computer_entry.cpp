// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/computer_entry.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr qsizetype kNarrowMax = std::numeric_limits<std::uint16_t>::max();
constexpr qsizetype kWideMax = std::numeric_limits<std::uint32_t>::max();

void Store(char* at, bool wide, qsizetype value) {
  if (wide) {
    const auto field = static_cast<std::uint32_t>(value);
    std::memcpy(at, &field, sizeof field);
  } else {
    const auto field = static_cast<std::uint16_t>(value);
    std::memcpy(at, &field, sizeof field);
  }
}

}  // namespace

template <typename TextAt>
void ComputerEntry::Assign(qsizetype count, TextAt textAt) {
  // Summing the sizes first allows a single allocation and settles the field width before anything
  // is stored.
  qsizetype total = 0;
  for (qsizetype j = 0; j < count; ++j) total += textAt(j).size();
  if (count <= 1 && total == 0) {
    // An empty caption alone needs no block.
    Free();
    return;
  }
  // Beyond this a 4-byte field could not hold the count or the last end, and the casts in Store
  // would cut them.
  if (count > kWideMax || total > kWideMax) qBadAlloc();
  // No end exceeds the total, so these two values decide for all fields. The texts "pc1", "" and
  // "aa" give count 3 and total 5: 2-byte fields, a block of 2 * 4 + 5 = 13 bytes and the ends 3,
  // 3, 5.
  const bool wide = count > kNarrowMax || total > kNarrowMax;
  const qsizetype width = wide ? 4 : 2;
  char* block = static_cast<char*>(::operator new(static_cast<std::size_t>(width * (1 + count) + total)));
  Store(block, wide, count);
  char* texts = block + width * (1 + count);
  qsizetype end = 0;
  for (qsizetype j = 0; j < count; ++j) {
    const QByteArrayView text = textAt(j);
    if (!text.isEmpty()) std::memcpy(texts + end, text.data(), static_cast<std::size_t>(text.size()));
    end += text.size();
    Store(block + width * (1 + j), wide, end);
  }
  // Only now: textAt may have read from the old block.
  Free();
  block_ = block;
  wide_ = wide;
}

void ComputerEntry::Free() noexcept {
  ::operator delete(block_);
  block_ = nullptr;
  wide_ = false;
}

ComputerEntry::ComputerEntry(QByteArrayView caption, std::initializer_list<QByteArrayView> subItems,
                             CheckedMark mark)
    : mark_(mark) {
  Assign(1 + static_cast<qsizetype>(subItems.size()),
         [&](qsizetype j) { return j == 0 ? caption : subItems.begin()[j - 1]; });
}

ComputerEntry::ComputerEntry(QByteArrayView caption, const QList<QByteArray>& subItems, CheckedMark mark)
    : mark_(mark) {
  Assign(1 + subItems.size(), [&](qsizetype j) { return j == 0 ? caption : QByteArrayView(subItems.at(j - 1)); });
}

// block_ is still null from its member initializer, so the Free() inside the assignment has
// nothing to delete.
ComputerEntry::ComputerEntry(const ComputerEntry& other) : mark_(other.mark_) { *this = other; }

ComputerEntry& ComputerEntry::operator=(const ComputerEntry& other) {
  if (this == &other) return *this;
  mark_ = other.mark_;
  found_ = other.found_;
  foundMs_ = other.foundMs_;
  sentAt_ = other.sentAt_;
  if (!other.block_) {
    Free();
    return *this;
  }
  // The block holds offsets and no pointers, so a plain byte copy is a complete block of its own.
  // It is read with the width in other.wide_, which must therefore be copied along with it.
  const auto size = static_cast<std::size_t>(other.HeapBytes());
  char* block = static_cast<char*>(::operator new(size));
  std::memcpy(block, other.block_, size);
  Free();
  block_ = block;
  wide_ = other.wide_;
  return *this;
}

QList<QByteArray> ComputerEntry::SubItems() const {
  QList<QByteArray> items;
  items.reserve(SubItemCount());
  for (qsizetype k = 0; k < SubItemCount(); ++k) items.append(SubItem(k).toByteArray());
  return items;
}

void ComputerEntry::ReplaceText(qsizetype i, QByteArrayView text) {
  const qsizetype count = TextCount();
  // Text(j) reads the old block while Assign fills the new one. When appending, the one index past
  // the old texts is i itself, so Text is not asked for it.
  Assign(i == count ? count + 1 : count, [&](qsizetype j) { return j == i ? text : Text(j); });
}

// Compares mark and texts only; two entries that differ just in their probe finding are equal.
bool operator==(const ComputerEntry& a, const ComputerEntry& b) {
  if (a.mark_ != b.mark_ || a.TextCount() != b.TextCount()) return false;
  for (qsizetype i = 0; i < a.TextCount(); ++i)
    if (a.Text(i) != b.Text(i)) return false;
  return true;
}

ComputerEntry ComputerEntryBuilder::Take(CheckedMark mark) {
  ComputerEntry entry;
  entry.mark_ = mark;
  const auto count = static_cast<qsizetype>(ends_.size());
  // At least one text is asked for, as an entry always has a caption; with no text ended it is
  // empty.
  entry.Assign(std::max<qsizetype>(count, 1), [&](qsizetype j) -> QByteArrayView {
    if (j >= count) return {};
    // Ends count from the start of bytes_: after "pc" and "aa" they are 2 and 4, so text 1 is the
    // 2 bytes from offset 2.
    const qsizetype begin = j == 0 ? 0 : ends_[j - 1];
    return QByteArrayView(bytes_).sliced(begin, ends_[j] - begin);
  });
  bytes_.resize(0);  // keeps the capacity for the next entry
  ends_.clear();
  return entry;
}
