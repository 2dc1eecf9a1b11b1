#include "list_snapshot.h"

#include "errors.h"
#include "list_file.h"
#include "text_codec.h"
#include "wake_action.h"

#include <QFile>

std::vector<ListedComputer> ReadListForCli(const std::string& path) {
  // The file's entries alone: the commands need no list model around them.
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  const ListFileContents contents = ReadListFileContents(name);
  // A script must not act on half a list: a read error or a file over the
  // limits fails the command.
  if (auto problem = ListReadProblem(name, contents)) throw *problem;

  const TextCodec& codec = TextCodec::System();
  auto utf8 = [&](const QByteArray& bytes) { return codec.Decode(bytes).toStdString(); };
  std::vector<ListedComputer> computers;
  for (const ComputerEntry& entry : contents.entries) {
    auto sub = [&](int k) { return k < entry.subItems.size() ? utf8(entry.subItems[k]) : std::string(); };
    ListedComputer computer;
    computer.hostBytes = entry.caption.toStdString();
    computer.host = utf8(entry.caption);
    computer.description = sub(kSubItemDescription);
    computer.mac = sub(kSubItemMac);
    computer.status = sub(kSubItemStatus);
    try {
      computer.packet = MagicPacketFor(entry);
    } catch (const KelvanoError& error) {
      computer.packetError = error.what();
    }
    computers.push_back(std::move(computer));
  }
  return computers;
}
