// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/list_sort.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

constexpr unsigned char kLastBlankByte = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == ',' || c == '.'; }

bool IsBlank(QByteArrayView text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= kLastBlankByte; });
}

// The numeric prefix of `text` as a number, or nothing when the text has none
// or its separator is not the locale's. long double keeps the precision of the
// 80-bit floating point the numbers were first compared in.
std::optional<long double> PrefixValue(QByteArrayView text, char decimalSeparator) {
  const int length = NumericPrefixLength(text);
  if (length == 0) return std::nullopt;
  QByteArray prefix = text.first(length).toByteArray();
  const qsizetype separatorAt = std::find_if(prefix.begin(), prefix.end(), IsSeparator) - prefix.begin();
  if (separatorAt < prefix.size()) {
    if (prefix.at(separatorAt) != decimalSeparator) return std::nullopt;
    prefix[separatorAt] = '.';  // from_chars reads the C notation, whatever the process locale
  }
  long double value = 0;
  const auto [end, error] = std::from_chars(prefix.constData(), prefix.constData() + prefix.size(), value);
  if (error != std::errc() || end != prefix.constData() + prefix.size()) return std::nullopt;
  return value;
}

bool BytesGreater(QByteArrayView a, QByteArrayView b) {
  // QByteArrayView compares as unsigned bytes, a proper beginning sorting first.
  return a > b;
}

// What the comparison needs of one text, worked out once per sort instead of
// once per comparison.
struct SortKey {
  QByteArrayView text;
  bool present = false;  // false: the entry lacks this sub-item
  bool blank = false;
  std::optional<long double> number;
};

SortKey KeyOf(const ComputerEntry& entry, int column, char decimalSeparator) {
  QByteArrayView text;
  if (column == 0)
    text = entry.Caption();
  else if (column - 1 < entry.SubItemCount())
    text = entry.SubItem(column - 1);
  else
    return {};
  return {text, true, IsBlank(text), PrefixValue(text, decimalSeparator)};
}

bool KeyIsGreater(const SortKey& a, const SortKey& b) {
  if (a.blank) return false;
  if (b.blank) return true;
  if (a.number && b.number) return *a.number > *b.number;
  return BytesGreater(a.text, b.text);
}

int CompareKeys(const SortKey& a, const SortKey& b) {
  if (!a.present) return b.present ? -1 : 0;
  if (!b.present) return 1;
  if (KeyIsGreater(a, b)) return 1;
  if (KeyIsGreater(b, a)) return -1;
  return 0;
}

// A bottom-up merge sort. std::merge only ever looks inside its two runs, so a
// comparison that is not a strict weak ordering yields some order but never
// reads out of bounds (insertion-sort phases of the library sorts may).
// Equal elements keep their order: merge takes from the left run on ties.
template <typename Less>
void StableMergeSort(std::vector<int>& items, Less less) {
  const std::size_t n = items.size();
  std::vector<int> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t low = 0; low < n; low += 2 * width) {
      const std::size_t middle = std::min(low + width, n);
      const std::size_t high = std::min(low + 2 * width, n);
      std::merge(items.begin() + low, items.begin() + middle, items.begin() + middle, items.begin() + high,
                 buffer.begin() + low, less);
    }
    items.swap(buffer);
  }
}

}  // namespace

char DecimalSeparatorOf(const QLocale& locale) {
  const QString point = locale.decimalPoint();
  if (point == QLatin1String(".")) return '.';
  if (point == QLatin1String(",")) return ',';
  return 0;
}

int NumericPrefixLength(QByteArrayView text) {
  int result = 0;
  bool separatorSeen = false;
  for (int position = 1; position <= text.size(); ++position) {
    const char c = text.at(position - 1);
    if (IsDigit(c)) {
      result = position;
    } else if (IsSeparator(c) && !separatorSeen) {
      separatorSeen = true;
    } else {
      return position - 1;
    }
  }
  return result;
}

bool TextIsGreater(QByteArrayView a, QByteArrayView b) {
  return TextIsGreater(a, b, DecimalSeparatorOf(QLocale()));
}

bool TextIsGreater(QByteArrayView a, QByteArrayView b, char decimalSeparator) {
  return KeyIsGreater({a, true, IsBlank(a), PrefixValue(a, decimalSeparator)},
                      {b, true, IsBlank(b), PrefixValue(b, decimalSeparator)});
}

int CompareEntries(const ComputerEntry& a, const ComputerEntry& b, int column, char decimalSeparator) {
  return CompareKeys(KeyOf(a, column, decimalSeparator), KeyOf(b, column, decimalSeparator));
}

std::vector<int> SortedOrder(const QList<ComputerEntry>& entries, int column, Qt::SortOrder order,
                             char decimalSeparator) {
  std::vector<SortKey> keys;
  keys.reserve(entries.size());
  for (const ComputerEntry& entry : entries) keys.push_back(KeyOf(entry, column, decimalSeparator));

  std::vector<int> positions(entries.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i);
  const int direction = order == Qt::AscendingOrder ? 1 : -1;
  StableMergeSort(positions, [&](int a, int b) { return direction * CompareKeys(keys[a], keys[b]) < 0; });
  return positions;
}
