#include "clipboard_text.h"

#include "computer_list.h"
#include "text_codec.h"

namespace {

constexpr QChar kFieldSeparator = u'\t';
constexpr QStringView kLineEnd = u"\r\n";

void AppendEntryLine(QString& text, const ComputerEntry& entry, const TextCodec& codec) {
  text += codec.Decode(entry.caption);
  for (const QByteArray& subItem : entry.subItems) {
    text += kFieldSeparator;
    text += codec.Decode(subItem);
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
