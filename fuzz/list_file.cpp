// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the list file reader. Any input must read without a
// crash, undefined behaviour or unbounded memory, and what it reads as must
// survive being written and read again: whole (what the program writes is
// never damaged), the same texts (each cut to the 2049 bytes the reader
// keeps) and, with check boxes shown, the same marks.
#include "list/file/list_file_format.h"
#include "list/file/list_file_reader.h"
#include "list/file/list_file_writer.h"
#include "list/model/computer_list.h"

#include <QBuffer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

ListFileContents ReadBytes(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadListFrom(buffer);
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ListFileContents first =
      ReadBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

  ComputerList list;
  list.SetCheckboxes(first.checkboxes.value_or(false));
  list.ReplaceEntries(first.entries);
  QBuffer written;
  written.open(QIODevice::WriteOnly);
  Require(WriteListTo(list.Entries(), list.Checkboxes(), written));
  const ListFileContents second = ReadBytes(written.data());
  Require(second.end == ListReadEnd::Complete);
  Require((first.end == ListReadEnd::Damaged) == (first.damagedEntryAt >= 0));

  Require(second.checkboxes == list.Checkboxes());
  Require(second.entries.size() == first.entries.size());
  ComputerList reread;
  reread.SetCheckboxes(list.Checkboxes());
  reread.ReplaceEntries(second.entries);
  for (int i = 0; i < list.Count(); ++i) {
    const ComputerEntry& before = first.entries.at(i);
    const ComputerEntry& after = second.entries.at(i);
    const auto kept = [](QByteArrayView text) { return text.first(std::min(text.size(), kMaxReadTextLength)); };
    Require(after.Caption() == kept(before.Caption()));
    Require(after.SubItemCount() == std::min(before.SubItemCount(), kMaxWrittenTextCount - 1));
    for (qsizetype k = 0; k < after.SubItemCount(); ++k) Require(after.SubItem(k) == kept(before.SubItem(k)));
    // Marks survive only while check boxes are shown; hidden ones are
    // written as reported and read back unset.
    Require(list.Checkboxes() ? reread.IsChecked(i) == list.IsChecked(i) : after.Mark() == CheckedMark::Unset);
  }
  return 0;
}
