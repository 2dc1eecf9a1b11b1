// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/model/clipboard_text.h"

#include "list/model/computer_list.h"
#include "list/texts/text_codec.h"

namespace {

constexpr QChar kFieldSeparator = u'\t';
constexpr QStringView kLineEnd = u"\r\n";

// A tab or line break inside a text would start a new cell or row where the
// table is pasted; a blank in its place keeps every entry one row of its own
// columns, whatever a description holds.
void AppendCell(QString& text, QByteArrayView bytes, const TextCodec& codec) {
  const qsizetype start = text.size();
  codec.AppendDecoded(text, bytes);
  for (QChar* c = text.data() + start; c != text.data() + text.size(); ++c)
    if (*c == u'\t' || *c == u'\r' || *c == u'\n') *c = u' ';
}

void AppendEntryLine(QString& text, const ComputerEntry& entry, const TextCodec& codec) {
  AppendCell(text, entry.Caption(), codec);
  for (qsizetype k = 0; k < entry.SubItemCount(); ++k) {
    text += kFieldSeparator;
    AppendCell(text, entry.SubItem(k), codec);
  }
  text += kLineEnd;
}

}  // namespace

QString ClipboardText(const ComputerList& list) {
  QString text;
  for (int column = 0; column < ComputerList::kColumnCount; ++column) {
    text += list.ColumnCaption(column);
    text += kFieldSeparator;
  }
  if (!text.isEmpty()) text += kLineEnd;  // always, as each caption brings its tab

  const TextCodec& codec = TextCodec::System();
  if (list.SelectedCount() > 0) {
    for (const int position : list.SelectedPositions()) AppendEntryLine(text, list.Entry(position), codec);
  } else {
    for (const ComputerEntry& entry : list.Entries()) AppendEntryLine(text, entry, codec);
  }
  return text;
}
