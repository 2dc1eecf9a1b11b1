#include "clipboard_text.h"

#include "computer_list.h"
#include "text_codec.h"

namespace {

constexpr QChar kFieldSeparator = u'\t';
constexpr QStringView kLineEnd = u"\r\n";

// A tab or line break inside a text would start a new cell or row where the
// table is pasted; a blank in its place keeps every entry one row of its own
// columns, whatever a description holds.
QString Cell(QByteArrayView bytes, const TextCodec& codec) {
  QString text = codec.Decode(bytes);
  for (QChar& c : text)
    if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
  return text;
}

void AppendEntryLine(QString& text, const ComputerEntry& entry, const TextCodec& codec) {
  text += Cell(entry.Caption(), codec);
  for (qsizetype k = 0; k < entry.SubItemCount(); ++k) {
    text += kFieldSeparator;
    text += Cell(entry.SubItem(k), codec);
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
