// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing a list of 100,000 entries (about 5 MB), through the
// file functions (also the save over the file itself, with its record) and, to tell the parsing from the file system, through an
// in-memory device. Goals: each under 100 ms; reading raises the resident
// memory at its peak by at most 3 times the file's size. And the worst case
// of the older format, 10 MB of 01 bytes (ten million empty entries),
// refused in under 100 ms: the reader counts entries as it goes and stops
// past the limit.
//
// Besides the time, each benchmark reports:
//   file_MB  the size of the file
//   peak_MB  how far one operation raised the process's resident memory at
//            its peak (measured once; for reading it includes the list read)
//   list_MB  for reading, what stays resident afterwards: the list itself
//   peak_per_file  for reading, peak_MB / file_MB (the goal: 3 or less)
#include "list/file/in_place_save.h"
#include "list/file/list_file.h"
#include "list/file/list_file_format.h"
#include "list/file/list_file_reader.h"
#include "list/file/list_file_writer.h"
#include "list/model/computer_list.h"
#include "memory_use.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 100000;

// Typical entries: host, description, MAC text, status; about 50 bytes each.
void FillTypicalList(ComputerList& list) {
  QList<ComputerEntry> entries;
  entries.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    entries.append(ComputerEntry{"PC-" + QByteArray::number(10000 + i),
                                 {"B\xFCro " + QByteArray::number(i % 400), "00-11-22-33-44-55", "3 ms"},
                                 CheckedMark::Unset});
  }
  list.ReplaceEntries(std::move(entries));
}

// A file holding the typical list, in a temporary folder.
struct TypicalFile {
  TypicalFile() {
    ComputerList list;
    FillTypicalList(list);
    WriteListFile(list.Entries(), list.Checkboxes(), path);
    size = QFile(path).size();
  }
  QTemporaryDir dir;
  QString path = dir.filePath("MAC.ini");
  qint64 size = 0;
};

void Report(benchmark::State& state, qint64 size) {
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = size / (1024.0 * 1024.0);
}

void BM_ReadListFile(benchmark::State& state) {
  const TypicalFile file;
  MemoryUse memory{};
  {
    ComputerList list;
    memory = MeasureMemory([&] { ReadListFile(list, file.path); });
  }
  for (auto _ : state) {
    auto list = std::make_unique<ComputerList>();
    ReadListFile(*list, file.path);
    benchmark::DoNotOptimize(list->Count());
    state.PauseTiming();  // freeing the list is not part of reading
    list.reset();
    state.ResumeTiming();
  }
  Report(state, file.size);
  state.counters["peak_MB"] = memory.peakMB;
  state.counters["list_MB"] = memory.keptMB;  // the list that was read
  state.counters["peak_per_file"] = memory.peakMB * 1024 * 1024 / file.size;
}
BENCHMARK(BM_ReadListFile)->Unit(benchmark::kMillisecond);

void BM_WriteListFile(benchmark::State& state) {
  TypicalFile file;
  ComputerList list;
  FillTypicalList(list);
  const MemoryUse memory = MeasureMemory([&] { WriteListFile(list.Entries(), list.Checkboxes(), file.path); });
  for (auto _ : state) WriteListFile(list.Entries(), list.Checkboxes(), file.path);
  Report(state, file.size);
  state.counters["peak_MB"] = memory.peakMB;
}
BENCHMARK(BM_WriteListFile)->Unit(benchmark::kMillisecond);

// The save over the file itself, as a folder without write access makes
// WriteListFile do it: the list into memory, its record written and synced
// in the cache folder (XDG_CACHE_HOME, a temporary folder here), the file
// written over and synced, the record removed. Called directly, as this
// benchmark may run as root, whom no folder refuses.
void BM_SaveInPlace(benchmark::State& state) {
  TypicalFile file;
  QTemporaryDir cache;
  const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
  ComputerList list;
  FillTypicalList(list);
  const QByteArray path = QFile::encodeName(file.path);
  const int folder = open(QFile::encodeName(file.dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (auto _ : state) {
    struct stat info {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteListTo(list.Entries(), list.Checkboxes(), buffer);
    if (stat(path.constData(), &info) != 0 || !SaveInPlace(folder, path, info, bytes)) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  close(folder);
  qputenv("XDG_CACHE_HOME", previousCache);
  Report(state, file.size);
}
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond);

void BM_RefuseTenMillionEmptyEntries(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("MAC.ini");
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(10'000'000, '\x01')) != 10'000'000) {
      state.SkipWithError("cannot write the file");
      return;
    }
  }
  MemoryUse memory{};
  {
    ComputerList list;
    memory = MeasureMemory([&] { ReadListFile(list, path); });
  }
  for (auto _ : state) {
    ComputerList list;
    const auto problem = ReadListFile(list, path);
    if (!problem || list.Count() != 0) state.SkipWithError("the file was not refused");
  }
  Report(state, QFileInfo(path).size());
  state.counters["peak_MB"] = memory.peakMB;
}
BENCHMARK(BM_RefuseTenMillionEmptyEntries)->Unit(benchmark::kMillisecond);

// The same two without the file system (reading here includes freeing
// what was read).
// A list built and freed before the loop, as a live one would slow every
// allocation down and measure the heap rather than the reader.
QByteArray TypicalBytes() {
  ComputerList list;
  FillTypicalList(list);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  WriteListTo(list.Entries(), list.Checkboxes(), buffer);
  return buffer.data();
}

void BM_ReadListFromMemory(benchmark::State& state) {
  QBuffer buffer;
  buffer.setData(TypicalBytes());
  buffer.open(QIODevice::ReadOnly);
  for (auto _ : state) {
    buffer.seek(0);
    benchmark::DoNotOptimize(ReadListFrom(buffer).entries.size());
  }
  Report(state, buffer.size());
}
BENCHMARK(BM_ReadListFromMemory)->Unit(benchmark::kMillisecond);

void BM_WriteListToMemory(benchmark::State& state) {
  ComputerList list;
  FillTypicalList(list);
  qint64 size = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteListTo(list.Entries(), list.Checkboxes(), buffer);
    size = buffer.size();
  }
  Report(state, size);
}
BENCHMARK(BM_WriteListToMemory)->Unit(benchmark::kMillisecond);

}  // namespace
