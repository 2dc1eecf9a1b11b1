// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/commands/list_snapshot.h"

#include "cli/texts/error_reasons.h"
#include "cli/texts/message_texts.h"
#include "list/file/list_file.h"
#include "list/file/list_file_format.h"
#include "list/texts/language_table.h"
#include "list/texts/runtime_errors.h"
#include "list/texts/text_codec.h"
#include "list/update/list_file_update.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

[[noreturn]] void CannotOpen(const std::string& path, const Reason& why) {
  throw CliError("list-unreadable", Text(Msg::ListCannotOpen, {path, why.message}));
}

// The reasons ReadListFileContents would only call "cannot be opened":
// none there, a folder, a pipe or a device, no permission.
void CheckListFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) throw CliError("no-list-file", NoListFileMessage(path));
    CannotOpen(path, ReasonOfErrno(error));
  }
  if (S_ISDIR(info.st_mode)) CannotOpen(path, ReasonOfErrno(EISDIR));
  if (!S_ISREG(info.st_mode)) CannotOpen(path, {"not-regular", Text(Msg::ReasonNotRegularFile)});
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) CannotOpen(path, ReasonOfErrno(errno));
  close(fd);
}

}  // namespace

std::string NoListFileMessage(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return Text(Msg::NoListFile, {error ? path : absolute.lexically_normal().string()});
}

std::string ListReadFailure(const std::string& path, const KelvanoError& error) {
  if (dynamic_cast<const ListFileInUseError*>(&error) == nullptr && access(path.c_str(), F_OK) == 0) {
    // Looked at again, only now that it failed, to say why in words.
    try {
      ReadListForCli(path);
    } catch (const CliError& why) {
      return why.what();
    }
  }
  return ReasonOf(error).message;
}

std::string ListWriteFailure(const std::string& path, const KelvanoError& error) {
  if (std::string(error.what()) == FileCreateError(QFile::decodeName(QByteArray::fromStdString(path))).what())
    return Text(Msg::ListCannotWrite, {path});
  return Text(Msg::ListNotWritten, {path, ReasonOf(error).message});
}

std::vector<ListedComputer> ReadListForCli(const std::string& path) {
  CheckListFile(path);
  // The file's entries alone: the commands need no list model around them.
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  ListFileContents contents;
  try {
    contents = ReadListFileContents(name);
  } catch (const KelvanoError&) {
    // Swapped for something else since it was looked at.
    CannotOpen(path, {"not-regular", Text(Msg::ReasonNotRegularFile)});
  }
  // A script must not act on half a list: a read error, a file over the
  // limits and a damaged file fail the command.
  if (contents.end == ListReadEnd::DeviceFailed)
    throw CliError("list-read-error", Text(Msg::ListCannotRead, {path, contents.deviceError.toStdString()}));
  if (contents.end == ListReadEnd::OverLimit)
    throw CliError("list-too-large",
                   WindowText(kTextMsgListTooLarge, {path, std::to_string(kMaxListFileBytes / (1024 * 1024)),
                                                     std::to_string(kMaxListFileEntries),
                                                     std::to_string(kMaxListFileTexts)}));
  if (contents.end == ListReadEnd::Damaged)
    throw CliError("list-damaged", WindowText(kTextMsgListDamaged, {path, std::to_string(contents.entries.size() + 1),
                                                                    std::to_string(contents.damagedEntryAt)}));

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
    if (entry.SubItemCount() <= kSubItemMac) {
      computer.noMac = true;
    } else {
      // As the window's wake action builds it (MagicPacketFor).
      const QByteArrayView macText = entry.SubItem(kSubItemMac);
      const MagicPacketResult packet = MakeMagicPacket(std::string(macText.begin(), macText.end()));
      computer.packet = packet.packet;
      if (packet.fault)
        computer.macFault = MacTextFault{packet.fault->kind, utf8(QByteArray::fromStdString(packet.fault->quote))};
    }
    computers.push_back(std::move(computer));
  }
  return computers;
}
