#include "status_refresh.h"

#include "computer_entry.h"
#include "computer_list.h"
#include "text_codec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>

#include <optional>
#include <vector>

QString StatusText(const StatusTexts& texts, const ProbeResult& result) {
  switch (result.outcome) {
    case roEcho: return QString::number(result.roundTripMs) + texts.onSuffix;
    case roTimedOut: return texts.off;
    case roError:
    case roUnreachable:
    case roTtlExpired: break;
  }
  return texts.error;
}

StatusRefresh::StatusRefresh(ComputerList& list, StatusProber& prober, std::function<StatusTexts()> texts,
                             std::function<void(const QString&)> showMessage)
    : list_(list), prober_(prober), texts_(std::move(texts)), showMessage_(std::move(showMessage)) {}

StatusRefresh::~StatusRefresh() = default;

void StatusRefresh::Run() {
  // Events are processed throughout, so F5 can arrive while a refresh runs:
  // the running one finishes, the new request is dropped.
  if (running_) return;
  QScopedValueRollback<bool> running(running_, true);

  QCoreApplication::processEvents();
  const int count = list_.Count();
  if (count == 0) return;

  // Each entry by identity (a persistent index moves with its entry when the
  // list is sorted and becomes invalid when the entry is deleted), with the
  // host it was probed for.
  QList<QPersistentModelIndex> entries;
  QList<QByteArray> hosts;
  entries.reserve(count);
  hosts.reserve(count);
  for (int position = 0; position < count; ++position) {
    entries.append(QPersistentModelIndex(list_.index(position, 0)));
    hosts.append(list_.Entry(position).Caption().toByteArray());
  }

  // Shared with the report, which the prober may keep a little longer than
  // this call lasts.
  auto results = std::make_shared<std::vector<std::optional<ProbeResult>>>(count);
  const std::unique_ptr<ProbeRun> probes =
      prober_.Start(hosts, [results](std::size_t index, const ProbeResult& result) {
        if (index < results->size() && !(*results)[index]) (*results)[index] = result;
      });

  const TextCodec& codec = TextCodec::System();
  for (int i = 0; i < count; ++i) {
    // Results arrive in any order; they are taken in list order.
    while (!(*results)[i]) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!entries[i].isValid()) continue;  // deleted meanwhile: its result and box are dropped
    const ProbeResult result = *(*results)[i];
    if (result.outcome == roError) {
      const StatusTexts texts = texts_();
      showMessage_(texts.hostMissingPrefix + codec.Decode(hosts[i]) + texts.hostMissingSuffix);
    }
    QCoreApplication::processEvents();
    if (!entries[i].isValid()) continue;
    list_.SetSubItem(entries[i].row(), kSubItemStatus, codec.Encode(StatusText(texts_(), result)));
    QCoreApplication::processEvents();
  }
}
