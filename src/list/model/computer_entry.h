// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the computer list.

#include "net/probe/probe_outcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

enum class CheckedMark : std::uint8_t { Unset, Checked, Unchecked };

// Texts are bytes in the list's 8-bit code page (see TextCodec), kept exactly
// as typed or read. Text 0 is the caption (the host name), the texts after it
// the sub-items: sub-item 0 is the description, 1 the MAC text, 2 the status;
// an entry read from a file may have fewer or more.
//
// A list may hold hundreds of thousands of entries, so an entry keeps all its
// texts in one heap block rather than one per text:
//   count n (caption and sub-items), the end of each text (n offsets from
//   the first text's start), then the n texts back to back.
// Count and offsets take 2 bytes each while every value fits (the usual
// case), else 4; the texts of one entry together stay below 4 GiB. An entry
// with an empty caption and no sub-items has no block at all.
//
// The views that Caption() and SubItem() return point into the block: they
// stay valid until the entry is changed, moved from or destroyed.
class ComputerEntry {
public:
  ComputerEntry() = default;
  ComputerEntry(QByteArrayView caption, std::initializer_list<QByteArrayView> subItems = {},
                CheckedMark mark = CheckedMark::Unset);
  ComputerEntry(QByteArrayView caption, const QList<QByteArray>& subItems, CheckedMark mark = CheckedMark::Unset);

  ComputerEntry(const ComputerEntry& other);
  ComputerEntry& operator=(const ComputerEntry& other);
  ComputerEntry(ComputerEntry&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), mark_(other.mark_), wide_(other.wide_), found_(other.found_),
        foundMs_(other.foundMs_), sentAt_(other.sentAt_) {}
  ComputerEntry& operator=(ComputerEntry&& other) noexcept {
    swap(other);
    return *this;
  }
  ~ComputerEntry() { Free(); }
  void swap(ComputerEntry& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(mark_, other.mark_);
    std::swap(wide_, other.wide_);
    std::swap(found_, other.found_);
    std::swap(foundMs_, other.foundMs_);
    std::swap(sentAt_, other.sentAt_);
  }

  QByteArrayView Caption() const { return Text(0); }
  qsizetype SubItemCount() const { return TextCount() - 1; }
  // 0 <= k < SubItemCount(); the list's own accessors check the range.
  QByteArrayView SubItem(qsizetype k) const { return Text(k + 1); }
  QList<QByteArray> SubItems() const;  // copies of all of them
  CheckedMark Mark() const { return mark_; }

  // Each change makes the block anew (one allocation, one copy); `text` may
  // be a view into this entry.
  void SetCaption(QByteArrayView text) { ReplaceText(0, text); }
  void SetSubItem(qsizetype k, QByteArrayView text) { ReplaceText(k + 1, text); }  // 0 <= k < SubItemCount()
  void AppendSubItem(QByteArrayView text) { ReplaceText(TextCount(), text); }
  void SetMark(CheckedMark mark) { mark_ = mark; }

  // The status as a probe found it, when the program found it out itself
  // (the status text is then derived from it); nothing for a status read
  // from a file or never probed, whose text is all there is. Its send time
  // orders it against other probes of the entry.
  struct Found {
    Reach reach;
    std::uint32_t ms;  // Answered: the round trip
    SentAt sentAt;
  };
  std::optional<Found> FoundStatus() const {
    if (found_ == 0) return std::nullopt;
    return Found{static_cast<Reach>(found_ - 1), foundMs_, SentAt(SentAt::duration(sentAt_))};
  }
  void SetFoundStatus(const std::optional<Found>& found) {
    found_ = found ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(found->reach) + 1) : 0;
    foundMs_ = found ? found->ms : 0;
    sentAt_ = found ? found->sentAt.time_since_epoch().count() : 0;
  }

  // The size of the heap block the texts live in; 0 when there is none.
  qsizetype HeapBytes() const { return block_ ? FieldWidth() * (1 + TextCount()) + TextsEnd() : 0; }

  friend bool operator==(const ComputerEntry& a, const ComputerEntry& b);

private:
  friend class ComputerEntryBuilder;

  int FieldWidth() const { return wide_ ? 4 : 2; }
  // Field 0 is the count, field 1 + i the end of text i.
  qsizetype Field(qsizetype index) const {
    if (wide_) {
      std::uint32_t value;
      std::memcpy(&value, block_ + 4 * index, 4);
      return value;
    }
    std::uint16_t value;
    std::memcpy(&value, block_ + 2 * index, 2);
    return value;
  }
  qsizetype TextCount() const { return block_ ? Field(0) : 1; }
  qsizetype TextsEnd() const { return Field(Field(0)); }  // with a block: the bytes of all texts
  QByteArrayView Text(qsizetype i) const {
    if (!block_) return {};
    const qsizetype count = Field(0);
    const char* texts = block_ + FieldWidth() * (1 + count);
    const qsizetype begin = i == 0 ? 0 : Field(i);
    return QByteArrayView(texts + begin, Field(i + 1) - begin);
  }

  // Replaces the block with one of `count` texts, text j being textAt(j).
  template <typename TextAt>
  void Assign(qsizetype count, TextAt textAt);
  // Text i replaced, or appended when i == TextCount().
  void ReplaceText(qsizetype i, QByteArrayView text);
  void Free() noexcept;

  char* block_ = nullptr;
  CheckedMark mark_ = CheckedMark::Unset;
  bool wide_ = false;  // 4-byte count and offsets
  std::uint8_t found_ = 0;  // 0: no status found by a probe; else 1 + its Reach
  std::uint32_t foundMs_ = 0;
  SentAt::rep sentAt_ = 0;
};
Q_DECLARE_TYPEINFO(ComputerEntry, Q_RELOCATABLE_TYPE);

// Makes entries text by text, such as the list file's reader finds them, with
// one allocation per finished entry; its scratch space is kept from one entry
// to the next.
class ComputerEntryBuilder {
public:
  // Bytes of the text being built; EndText() ends it, so a text can arrive
  // in pieces.
  void AppendBytes(QByteArrayView bytes) { bytes_.append(bytes); }
  void EndText() { ends_.push_back(bytes_.size()); }
  void AppendText(QByteArrayView text) {
    AppendBytes(text);
    EndText();
  }
  qsizetype TextCount() const { return static_cast<qsizetype>(ends_.size()); }

  // The entry of the texts ended so far (the first one the caption; none
  // at all is an empty caption), with `mark`. Bytes not ended are dropped,
  // and the builder starts empty again.
  ComputerEntry Take(CheckedMark mark);

private:
  QByteArray bytes_;
  std::vector<qsizetype> ends_;
};

// The checked mark as a list with check boxes shown or hidden reports it. A
// mark never set reports checked while check boxes are hidden, so that a list
// written and read back keeps its entries checked; while they are shown, an
// entry nobody has ticked shows an empty box and reports what it shows.
inline bool ReportsChecked(const ComputerEntry& entry, bool checkboxes) {
  switch (entry.Mark()) {
    case CheckedMark::Checked: return true;
    case CheckedMark::Unchecked: return false;
    case CheckedMark::Unset: return !checkboxes;
  }
  return false;
}

inline constexpr int kSubItemDescription = 0;
inline constexpr int kSubItemMac = 1;
inline constexpr int kSubItemStatus = 2;

// The status of an entry that was never refreshed: one blank.
inline constexpr char kNewEntryStatus[] = " ";
