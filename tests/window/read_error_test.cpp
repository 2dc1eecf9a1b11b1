// SPDX-License-Identifier: GPL-3.0-or-later
// A list file that the file system fails to read part-way, for real: the
// file lies on a small btrfs made for the test, with one of its data blocks
// damaged in the disk image, so that reading it fails with EIO after 16 KiB
// (btrfs checks every block it reads against its checksum). The window runs
// as a window process (window_process.h) in a mount namespace of its own,
// where that file system is mounted. The test checks what the window said
// and saved, and that the old file, kept as MAC.ini.bak, still has every
// byte once the block is repaired.
#include "line_process.h"
#include "list/file/list_file.h"
#include "ui_test_support.h"
#include "window_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;
constexpr int kEntries = 40;
constexpr int kCannotRunHere = 77;

// Arguments: a folder, the list file to put on the file system, this test
// program. Prints "mounted" before the window starts, then what the window
// prints, then what it found after the window ended, then "done".
constexpr char kScript[] = R"SH(
set -eu
folder=$1 list=$2 program=$3
image=$folder/image mnt=$folder/mnt place=$folder/damaged-at
mkdir -p "$mnt"
truncate -s 128M "$image"
mkfs.btrfs -q -M -d single -m single "$image" >/dev/null 2>&1 || exit 77
mount -o loop "$image" "$mnt" 2>/dev/null || exit 77
cp "$list" "$mnt/MAC.ini"
umount "$mnt"
# Damages one byte of the file's block at 16 KiB, where it lies in the image
# (the data is stored as it is, once), and notes where.
python3 - "$image" "$list" "$place" <<'PY'
import sys
image, listfile, place = sys.argv[1:]
block = open(listfile, 'rb').read()[16384:16384 + 4096]
with open(image, 'r+b') as f:
    data = f.read()
    if data.count(block) != 1: sys.exit(3)
    at = data.find(block) + 100
    f.seek(at)
    f.write(bytes([data[at] ^ 0xFF]))
open(place, 'w').write(str(at))
PY
flip_back() {
  python3 - "$image" "$place" <<'PY'
import sys
image, place = sys.argv[1:]
at = int(open(place).read())
with open(image, 'r+b') as f:
    f.seek(at)
    byte = f.read(1)[0]
    f.seek(at)
    f.write(bytes([byte ^ 0xFF]))
PY
}
mount -o loop "$image" "$mnt"
before=$(stat -c %i "$mnt/MAC.ini")
echo mounted
(cd "$mnt" && "$program" --window-process)
cp "$mnt/MAC.ini" "$folder/saved.ini"
[ "$(stat -c %i "$mnt/MAC.ini.bak")" = "$before" ] && echo "the backup is the old file"
umount "$mnt"
flip_back
mount -o loop "$image" "$mnt"
cmp -s "$mnt/MAC.ini.bak" "$list" && echo "the backup has every byte"
umount "$mnt"
echo done
)SH";

// 40 entries of 1041 bytes each (41,651 bytes in all), as the window writes
// them; the one that starts at 15,626 is the last the window gets to.
QList<QList<QByteArray>> Entries() {
  QList<QList<QByteArray>> entries;
  for (int i = 0; i < kEntries; ++i)
    entries.append({"pc-" + QByteArray::number(10 + i), QByteArray(1000, char('a' + i % 26)), "00-11-22-33-44-55",
                    "NA (Aus)"});
  return entries;
}

bool HaveTool(const char* name) {
  return !QStandardPaths::findExecutable(name).isEmpty() ||
         !QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}).isEmpty();
}

// The script above in a mount namespace of its own; lines up to `last`, or
// all lines until the script ended.
class ScriptedWindow : public LineProcess {
public:
  explicit ScriptedWindow(const QString& folder)
      : LineProcess("unshare",
                    {"-m", "--propagation", "private", "bash", "-c", kScript, "bash", folder, folder + "/list.ini",
                     QCoreApplication::applicationFilePath()},
                    kWaitMs, Silence::Ends, {}, Environment()) {}

private:
  static QProcessEnvironment Environment() {
    QProcessEnvironment environment;
    environment.insert("LC_ALL", "C.UTF-8");
    environment.insert("PATH", QProcessEnvironment::systemEnvironment().value("PATH") + ":/usr/sbin:/sbin");
    return environment;
  }
};

}  // namespace

TEST(ReadError, APartlyUnreadableListIsShownReportedAndKept) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  for (const char* tool : {"mkfs.btrfs", "python3", "unshare", "mount", "cmp"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is missing (mkfs.btrfs: Debian package btrfs-progs)";
  ScratchWorkingDirectory folder;
  WriteFile("list.ini", ListFileBytes(Entries()));

  ScriptedWindow window(folder.Path());
  const QStringList mounted = window.LinesUntil("mounted");
  if (mounted != QStringList{"mounted"}) {
    const int status = window.ExitCode();
    if (status == kCannotRunHere) GTEST_SKIP() << "no btrfs on a loop device here";
    FAIL() << "setting up: exit status " << status << ": " << window.Errors().toStdString();
  }

  // The error names the file and the system's error; the window shows the
  // 16 entries that begin in the first 16 KiB.
  EXPECT_EQ(window.LinesUntil("ready"),
            (QStringList{"box Error Datei MAC.ini kann nicht gelesen werden: Input/output error.", "ready"}));
  EXPECT_EQ(window.Command("count", "count 16"), QStringList{"count 16"});
  EXPECT_EQ(window.Command("add pc-new", "added"), QStringList{"added"});
  EXPECT_EQ(window.Command("close", "closed 1"),
            (QStringList{"box Plain Die Datei MAC.ini wurde nicht vollständig gelesen. Sie ist unverändert als "
                         "MAC.ini.bak aufbewahrt; die Liste wurde in MAC.ini gespeichert.",
                         "closed 1"}));
  EXPECT_EQ(window.LinesUntil("done"),
            (QStringList{"the backup is the old file", "the backup has every byte", "done"}));
  EXPECT_EQ(window.ExitCode(), 0) << window.Errors().toStdString();

  // Saved: the 15 whole entries, the 16th as far as it was read, the new one.
  const ListFileContents saved = ReadListFileContents("saved.ini");
  ASSERT_EQ(saved.entries.size(), 17);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(saved.entries[i].Caption(), Entries()[i][0]) << i;
  EXPECT_EQ(saved.entries[15].Caption(), "pc-25");
  EXPECT_EQ(saved.entries[16].Caption(), "pc-new");
}
