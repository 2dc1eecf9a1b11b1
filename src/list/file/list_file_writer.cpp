// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file/list_file_writer.h"

#include "list/file/list_file_format.h"

#include <QIODevice>

#include <algorithm>

namespace {

// Collects the output in pieces of about 16 KiB before handing them to the
// device, so that even a large list costs few writes and little memory.
// After the first refused write everything else is dropped.
class ChunkedWriter {
public:
  explicit ChunkedWriter(QIODevice& device) : device_(device) { out_.reserve(2 * kFlushSize); }

  void PutByte(unsigned char byte) { Put(QByteArrayView(reinterpret_cast<const char*>(&byte), 1)); }

  void PutUInt16(qsizetype value) {
    PutByte(value & 0xFF);
    PutByte((value >> 8) & 0xFF);
  }

  void PutText(QByteArrayView text) {
    const qsizetype length = std::min(text.size(), kMaxWrittenTextLength);
    PutUInt16(length);
    Put(text.first(length));
  }

  void Put(QByteArrayView bytes) {
    out_.append(bytes);
    if (out_.size() >= kFlushSize) Flush();
  }

  bool Ok() const { return ok_; }

  bool Finish() {
    Flush();
    return ok_;
  }

private:
  static constexpr qsizetype kFlushSize = 16 * 1024;

  void Flush() {
    if (ok_ && !out_.isEmpty()) ok_ = device_.write(out_) == out_.size();
    out_.resize(0);  // keeps the capacity for the next piece
  }

  QIODevice& device_;
  QByteArray out_;
  bool ok_ = true;
};

// Counts what is written to it and keeps nothing.
class CountingDevice : public QIODevice {
public:
  CountingDevice() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  qint64 Count() const { return count_; }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 size) override {
    count_ += size;
    return size;
  }

private:
  qint64 count_ = 0;
};

}  // namespace

bool WriteListTo(const QList<ComputerEntry>& entries, bool checkboxes, QIODevice& device) {
  ChunkedWriter writer(device);
  const unsigned char listFlags = checkboxes ? kListFlagCheckboxes : 0;
  writer.Put(kListFileMarker);
  writer.PutByte(listFlags);
  for (qsizetype i = 0; i < entries.size() && writer.Ok(); ++i) {
    const ComputerEntry& entry = entries[i];
    const qsizetype subItems = std::min(entry.SubItemCount(), kMaxWrittenTextCount - 1);
    writer.PutUInt16(subItems + 1);
    writer.PutByte((ReportsChecked(entry, checkboxes) ? kEntryFlagChecked : 0) | listFlags);
    writer.PutText(entry.Caption());
    for (qsizetype k = 0; k < subItems; ++k) writer.PutText(entry.SubItem(k));
  }
  return writer.Finish();
}

qint64 WrittenListSize(const QList<ComputerEntry>& entries, bool checkboxes) {
  CountingDevice counter;
  WriteListTo(entries, checkboxes, counter);
  return counter.Count();
}
