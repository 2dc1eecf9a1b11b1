/*
 * Turns a list file into UTF-8 records, each with a magic packet or the reason there is none. A
 * file that cannot be read gives only an error, while a bad MAC text affects just its own entry.
 * The C function at the end exports the same reading.
 */
#include "list_reader.h"

#include "computer_list.h"
#include "errors.h"
#include "list_file.h"
#include "magic_packet.h"
#include "text_codec.h"

#include <QFile>

namespace {

std::string Utf8(const TextCodec& codec, const QByteArray& bytes) { return codec.Decode(bytes).toStdString(); }

// As the window's wake action: the builder's message quotes the MAC text in
// the list's own characters.
void BuildPacket(const ComputerList& list, int position, const TextCodec& codec, ListedComputer& computer) {
  try {
    const QByteArray mac = list.SubItem(position, kSubItemMac);
    try {
      computer.packet = BuildMagicPacket(mac.toStdString());
    } catch (const MacTextError& error) {
      // Thrown again inside the handler so that the outer catch stores its message, now with the
      // MAC text decoded.
      throw MacTextError(error.Reason(), error.Text(), Utf8(codec, QByteArray::fromStdString(error.Text())));
    }
  } catch (const KelvanoError& error) {
    computer.packetError = error.what();
  }
}

}  // namespace

ListReading ReadListForCli(const std::string& path) {
  ListReading reading;
  ComputerList list;
  try {
    ReadListFile(list, QFile::decodeName(QByteArray::fromStdString(path)));
  } catch (const KelvanoError& error) {
    reading.error = error.what();
    return reading;
  }
  const TextCodec& codec = TextCodec::System();
  for (int position = 0; position < list.Count(); ++position) {
    const ComputerEntry& entry = list.Entry(position);
    // An entry may have fewer sub-items than the index asks for; the text is then empty.
    auto sub = [&](int k) { return k < entry.subItems.size() ? Utf8(codec, entry.subItems[k]) : std::string(); };
    ListedComputer computer;
    computer.hostBytes = entry.caption.toStdString();
    computer.host = Utf8(codec, entry.caption);
    computer.description = sub(kSubItemDescription);
    computer.mac = sub(kSubItemMac);
    computer.status = sub(kSubItemStatus);
    BuildPacket(list, position, codec, computer);
    reading.entries.push_back(std::move(computer));
  }
  return reading;
}

// C linkage keeps the name unmangled for dlsym, which checks no types: the signature must match
// ReadFunction in list_module.cpp.
extern "C" ListReading KelvanoCliReadList(const std::string& path) { return ReadListForCli(path); }
