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
  auto utf8 = [&](QByteArrayView bytes) { return codec.Decode(bytes).toStdString(); };
  std::vector<ListedComputer> computers;
  for (const ComputerEntry& entry : contents.entries) {
    auto sub = [&](int k) { return k < entry.SubItemCount() ? utf8(entry.SubItem(k)) : std::string(); };
    ListedComputer computer;
    computer.hostBytes = std::string(entry.Caption().begin(), entry.Caption().end());
    computer.host = utf8(entry.Caption());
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
