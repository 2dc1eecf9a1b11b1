// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file/list_file_reader.h"

#include "list/file/list_file_format.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Buffered, forward-only reading with the list file's rules for short data:
// a read that meets the end yields the bytes that are there. A failing device
// counts as an end too, but is remembered so that reading can stop at once;
// so is data beyond kMaxListFileBytes, which is never read further.
class ByteSource {
public:
  explicit ByteSource(QIODevice& device) : device_(device) {}

  // The next bytes, at least `wanted` of them unless the data ends first.
  // They stay unread until Consume().
  QByteArrayView Peek(qsizetype wanted) {
    while (Available() < wanted && Refill()) {}
    return QByteArrayView(buffer_).sliced(position_);
  }
  void Consume(qsizetype count) { position_ += count; }

  // Copies up to `count` bytes; fewer only at the end of the data.
  qsizetype Read(char* out, qsizetype count) {
    qsizetype done = 0;
    while (done < count && (Available() > 0 || Refill())) {
      const qsizetype part = std::min(count - done, Available());
      std::memcpy(out + done, buffer_.constData() + position_, part);
      position_ += part;
      done += part;
    }
    return done;
  }

  // Passes over up to `count` bytes; fewer only at the end of the data.
  qsizetype Skip(qsizetype count) {
    qsizetype done = 0;
    while (done < count && (Available() > 0 || Refill())) {
      const qsizetype part = std::min(count - done, Available());
      position_ += part;
      done += part;
    }
    return done;
  }

  // Where the next byte lies, counted from where reading began.
  qint64 Offset() const { return total_ - Available(); }

  bool AtEnd() { return Available() == 0 && !Refill(); }

  // The separators 00 and 01 in the data still to come, counted ahead on a
  // device that can seek back (a file) and then rewound; none on one that
  // cannot, or when the device fails meanwhile. Counting stops past the
  // size limit.
  struct Separators {
    qint64 zeros = 0;
    qint64 ones = 0;
    bool overSize = false;
  };
  std::optional<Separators> CountSeparatorsAhead() {
    if (device_.isSequential()) return std::nullopt;
    Separators found;
    const auto count = [&found](QByteArrayView bytes) {
      found.zeros += std::count(bytes.begin(), bytes.end(), kOldSubItemSeparator);
      found.ones += std::count(bytes.begin(), bytes.end(), kOldEntryTerminator);
    };
    count(QByteArrayView(buffer_).sliced(position_));
    const qint64 rewind = device_.pos();
    qint64 total = total_;
    char chunk[64 * 1024];
    bool ok = true;
    for (qint64 got; total <= kMaxListFileBytes && (got = device_.read(chunk, sizeof chunk)) != 0;) {
      if (got < 0) {
        ok = false;
        break;
      }
      total += got;
      count(QByteArrayView(chunk, got));
    }
    found.overSize = total > kMaxListFileBytes;
    if (!device_.seek(rewind)) failed_ = ended_ = true;
    if (!ok || failed_) return std::nullopt;
    return found;
  }
  // The device failed or the data passed the size limit: reading stops.
  bool Failed() const { return failed_ || overLimit_; }
  bool DeviceFailed() const { return failed_; }
  bool OverLimit() const { return overLimit_; }
  void SetOverLimit() {
    overLimit_ = true;
    ended_ = true;
  }
  qint64 Total() const { return total_; }

  // Counts `count` more texts; false (and reading stops) past the limit.
  bool CountTexts(qsizetype count) {
    texts_ += count;
    if (texts_ > kMaxListFileTexts) SetOverLimit();
    return !overLimit_;
  }

private:
  static constexpr qsizetype kChunkSize = 16 * 1024;

  qsizetype Available() const { return buffer_.size() - position_; }

  // Appends the next chunk of the device behind the unread bytes.
  bool Refill() {
    if (ended_) return false;
    buffer_.remove(0, position_);
    position_ = 0;
    const qsizetype kept = buffer_.size();
    buffer_.resize(kept + kChunkSize);
    const qint64 got = device_.read(buffer_.data() + kept, kChunkSize);
    buffer_.resize(kept + std::max<qint64>(got, 0));
    if (got < 0) failed_ = true;
    if (got <= 0) ended_ = true;
    if (got > 0) total_ += got;
    if (total_ > kMaxListFileBytes) SetOverLimit();
    return got > 0 && !overLimit_;
  }

  QIODevice& device_;
  QByteArray buffer_;
  qsizetype position_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool overLimit_ = false;
  qint64 total_ = 0;
  qsizetype texts_ = 0;
};

// Counted as each entry is appended, so that a file of millions of tiny
// entries is refused after the first kMaxListFileEntries.
bool RoomForEntry(ByteSource& source, const ListFileContents& contents) {
  if (contents.entries.size() < kMaxListFileEntries) return true;
  source.SetOverLimit();
  return false;
}

// A little-endian field; none when the data ends (or the device fails)
// before its last byte.
std::optional<quint32> ReadField(ByteSource& source, int width) {
  unsigned char bytes[4] = {};
  if (source.Read(reinterpret_cast<char*>(bytes), width) != width) return std::nullopt;
  quint32 value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// How reading a part of an entry ended.
enum class Part {
  Whole,
  Failed,   // the device failed, or the texts passed the limit: reading stops
  Damaged,  // the data ends inside it: a field, or the bytes a length promises, are not there
};

// One text of the newer format, ended in `entry` when it is whole. The
// length is taken unsigned: a stored length of 32768 or more is simply long.
// Only the first kMaxReadTextLength bytes are kept and the rest skipped; the
// text ends at its first zero byte.
Part ReadText(ByteSource& source, ComputerEntryBuilder& entry) {
  const auto length = ReadField(source, 2);
  if (source.Failed()) return Part::Failed;
  if (!length) return Part::Damaged;
  char bytes[kMaxReadTextLength];
  const qsizetype kept = source.Read(bytes, std::min<qsizetype>(*length, kMaxReadTextLength));
  const qsizetype skipped = source.Skip(*length - kept);
  if (source.Failed()) return Part::Failed;
  if (kept + skipped != *length) return Part::Damaged;
  entry.AppendText(QByteArrayView(bytes, qstrnlen(bytes, kept)));
  return Part::Whole;
}

// Reads one entry's texts into `entry` and its mark into `mark`. A file
// that claims more texts than it holds is damaged: its texts (and whatever
// follows them) cannot be told apart from the bytes after them.
Part ReadEntryTexts(ByteSource& source, int count, bool checkboxes, ComputerEntryBuilder& entry, CheckedMark& mark) {
  // The count is taken at its word: a file that claims too many texts is
  // refused before they are read.
  if (!source.CountTexts(count)) return Part::Failed;
  const auto flags = ReadField(source, 1);
  if (source.Failed()) return Part::Failed;
  if (!flags) return Part::Damaged;
  if (checkboxes) mark = (*flags & kEntryFlagChecked) ? CheckedMark::Checked : CheckedMark::Unchecked;
  for (int i = 0; i < count; ++i)
    if (const Part text = ReadText(source, entry); text != Part::Whole) return text;
  return Part::Whole;
}

// Damaged data ends reading before the entry it is found in; that entry's
// place tells the user where to look.
void MarkDamaged(ListFileContents& contents, qint64 entryStart) {
  contents.end = ListReadEnd::Damaged;
  contents.damagedEntryAt = entryStart;
}

void ReadNewerFormat(ByteSource& source, ListFileContents& contents) {
  // A file of the marker alone holds no entry: an empty list, check boxes
  // hidden.
  const auto listFlags = ReadField(source, 1);
  if (source.Failed()) return;
  const bool checkboxes = listFlags && (*listFlags & kListFlagCheckboxes) != 0;
  contents.checkboxes = checkboxes;
  ComputerEntryBuilder entry;
  while (!source.AtEnd()) {
    const qint64 start = source.Offset();
    const auto field = ReadField(source, 2);
    if (source.Failed()) return;
    if (!field) return MarkDamaged(contents, start);
    if (!RoomForEntry(source, contents)) return;
    const auto count = static_cast<qint16>(*field);
    CheckedMark mark = CheckedMark::Unset;
    const Part read = count <= 0 ? Part::Whole : ReadEntryTexts(source, count, checkboxes, entry, mark);
    ComputerEntry made = entry.Take(mark);
    if (read == Part::Damaged) return MarkDamaged(contents, start);
    // A device that fails inside an entry leaves it with the texts read.
    contents.entries.append(std::move(made));
    if (read == Part::Failed) return;
  }
}

// The first text of an older-format entry is its check letter and caption;
// each text goes straight into the entry being built, which joins the list
// at its terminator (or where the data ends). Texts may be longer than a
// chunk, so the text under construction carries over from one chunk to the
// next. Every entry ends with its terminator, so data that ends without one
// ends inside an entry: damaged. A failing device ends the data too; the
// entry it cut off keeps its whole texts, the text it cut off is dropped.
void ReadOlderFormat(ByteSource& source, ListFileContents& contents) {
  ComputerEntryBuilder entry;
  CheckedMark mark = CheckedMark::Unchecked;
  bool inEntry = false;      // the text under construction is a sub-item
  bool letterRead = false;   // the entry's check letter has been taken
  qint64 entryStart = 0;     // where the entry being read began
  bool endsWithTerminator = true;  // so far: no data, or data up to a terminator
  for (QByteArrayView chunk = source.Peek(1); !chunk.isEmpty(); chunk = source.Peek(1)) {
    const char* begin = chunk.data();
    const char* end = begin + chunk.size();
    for (const char* p = begin; p != end;) {
      const char* separator = std::find_if(p, end, [](char c) {
        return c == kOldSubItemSeparator || c == kOldEntryTerminator;
      });
      if (!inEntry && !letterRead && p != separator) {
        mark = *p == kOldCheckedLetter ? CheckedMark::Checked : CheckedMark::Unchecked;
        letterRead = true;
        ++p;
      }
      entry.AppendBytes(QByteArrayView(p, separator));
      if (separator == end) break;
      if (!source.CountTexts(1)) return;
      // An empty first text has no letter: unchecked.
      if (!inEntry && !letterRead) mark = CheckedMark::Unchecked;
      entry.EndText();
      inEntry = *separator == kOldSubItemSeparator;
      if (!inEntry) {
        if (!RoomForEntry(source, contents)) return;
        contents.entries.append(entry.Take(mark));
        letterRead = false;
        entryStart = source.Offset() + (separator + 1 - begin);
      }
      p = separator + 1;
    }
    endsWithTerminator = chunk.back() == kOldEntryTerminator;
    source.Consume(chunk.size());
  }
  if (source.DeviceFailed()) {
    if (inEntry && RoomForEntry(source, contents)) contents.entries.append(entry.Take(mark));
  } else if (!endsWithTerminator) {
    MarkDamaged(contents, entryStart);
  }
}

}  // namespace

ListFileContents ReadListFrom(QIODevice& device) {
  ByteSource source(device);
  ListFileContents contents;
  // The marker has no zero byte, so a zero byte among the first ten never
  // matches, and a file shorter than the marker is in the older format.
  if (source.Peek(kListFileMarker.size()).startsWith(kListFileMarker)) {
    source.Consume(kListFileMarker.size());
    ReadNewerFormat(source, contents);
  } else {
    // Every 01 ends one entry and every 00 or 01 one text, so a file of
    // millions of one-byte entries is refused before any is made.
    const auto separators = source.CountSeparatorsAhead();
    if (separators && (separators->overSize || separators->ones > kMaxListFileEntries ||
                       separators->zeros + separators->ones > kMaxListFileTexts))
      source.SetOverLimit();
    else
      ReadOlderFormat(source, contents);
  }
  contents.bytesRead = source.Total();
  if (source.OverLimit()) {
    // Refused whole: none of it, not even the check-box setting.
    contents = ListFileContents{};
    contents.end = ListReadEnd::OverLimit;
    contents.bytesRead = source.Total();
  } else if (source.DeviceFailed()) {
    contents.end = ListReadEnd::DeviceFailed;
    contents.deviceError = device.errorString();
    contents.damagedEntryAt = -1;
  }
  return contents;
}
