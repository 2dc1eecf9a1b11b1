#include "sweep_prober.h"

#include "echo_sweep.h"
#include "errors.h"
#include "host_lookups.h"

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

// What the UI thread and the worker of one run share.
struct SweepProber::Shared {
  std::mutex mutex;  // guards everything below
  std::condition_variable changed;
  bool cancelled = false;
  // The run on the starting thread; null once the run has ended. Results
  // are posted to it only under the mutex, so it is alive then.
  ProbeRun* receiver = nullptr;
  std::vector<HostLookupResult> lookups;
  std::size_t lookupsPending = 0;
};

// A run as the refresh holds it. Results posted to it are delivered on its
// thread; when it goes, so do the results still on their way, and the
// worker is told to stop (it is not waited for).
class SweepProber::Run final : public ProbeRun {
public:
  explicit Run(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  ~Run() override { Stop(*shared_); }

  void Deliver(const std::vector<std::size_t>& indexes, const ProbeResult& result) { Report(indexes, result); }

private:
  std::shared_ptr<Shared> shared_;
};

namespace {

ProbeResult FromSweep(const SweepResult& result) {
  return {result.outcome, result.outcome == roEcho ? result.clockRoundTripMs : 0};
}

}  // namespace

SweepProber::SweepProber() = default;

SweepProber::~SweepProber() {
  if (const auto current = current_.lock()) Stop(*current);
}

std::chrono::microseconds SweepProber::SendInterval(std::size_t targets) {
  if (targets == 0) return kLongestSendInterval;
  const std::chrono::microseconds spread = kSendSpreadMs;
  return std::min(kLongestSendInterval, spread / static_cast<long>(targets));
}

void SweepProber::Stop(Shared& shared) {
  // A stopped worker leaves within milliseconds where it can: it stops
  // waiting for lookups at once and its sweep checks for the stop between
  // short waits. Inside the resolver or an exchange with a stuck ping helper
  // it cannot be interrupted; it then ends on its own, holding nothing but
  // what it shares here.
  std::lock_guard lock(shared.mutex);
  shared.receiver = nullptr;
  shared.cancelled = true;
  shared.changed.notify_all();
}

std::unique_ptr<ProbeRun> SweepProber::Start(const QList<QByteArray>& hosts) {
  if (const auto previous = current_.lock()) Stop(*previous);
  auto shared = std::make_shared<Shared>();
  auto run = std::make_unique<Run>(shared);
  shared->receiver = run.get();

  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(hosts.size()));
  // Byte for byte, a NUL inside included: the lookup refuses such a name.
  for (const QByteArray& host : hosts) texts.emplace_back(host.constData(), static_cast<std::size_t>(host.size()));
  try {
    // Detached: closing the window must not wait for a worker that is inside
    // the resolver or waiting for the ping helper. It owns its share of
    // `shared` and reaches the run only through it.
    std::thread(Work, shared, std::move(texts), ReceiveTimeout).detach();
  } catch (const std::system_error&) {
    // No thread to probe with: every probe fails, as without a socket (from
    // the event loop, as results always come).
    std::vector<std::size_t> all(static_cast<std::size_t>(hosts.size()));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    Run* target = run.get();
    QMetaObject::invokeMethod(target, [target, all] { target->Deliver(all, {roError, 0}); }, Qt::QueuedConnection);
    return run;
  }
  current_ = shared;
  return run;
}

void SweepProber::Work(const std::shared_ptr<Shared>& shared, std::vector<std::string> hosts, int timeoutMs) noexcept {
  std::vector<bool> reported(hosts.size(), false);
  // Sends `result` for `indexes` to the run's thread, unless the run has ended.
  auto post = [&shared, &reported](const std::vector<std::size_t>& indexes, const ProbeResult& result) {
    for (std::size_t index : indexes) reported[index] = true;
    std::lock_guard lock(shared->mutex);
    if (!shared->receiver) return;
    auto* run = static_cast<Run*>(shared->receiver);
    QMetaObject::invokeMethod(run, [run, indexes, result] { run->Deliver(indexes, result); }, Qt::QueuedConnection);
  };
  auto unreported = [&reported] {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < reported.size(); ++i)
      if (!reported[i]) indexes.push_back(i);
    return indexes;
  };
  auto cancelled = [&shared] {
    std::lock_guard lock(shared->mutex);
    return shared->cancelled;
  };

  try {
    // 1. One lookup per distinct host text.
    std::vector<std::string> names;
    std::vector<std::vector<std::size_t>> entriesOfName;
    {
      std::map<std::string, std::size_t> nameIndex;
      for (std::size_t i = 0; i < hosts.size(); ++i) {
        const auto [at, added] = nameIndex.try_emplace(hosts[i], names.size());
        if (added) {
          names.push_back(hosts[i]);
          entriesOfName.emplace_back();
        }
        entriesOfName[at->second].push_back(i);
      }
    }
    {
      std::lock_guard lock(shared->mutex);
      shared->lookups.assign(names.size(), {});
      shared->lookupsPending = names.size();
    }
    std::vector<HostLookupResult> lookups;
    {
      HostLookups running(names, [shared](std::size_t index, const HostLookupResult& result) {
        std::lock_guard lock(shared->mutex);
        shared->lookups[index] = result;
        --shared->lookupsPending;
        shared->changed.notify_all();
      });
      std::unique_lock lock(shared->mutex);
      shared->changed.wait(lock, [&shared] { return shared->cancelled || shared->lookupsPending == 0; });
      if (shared->cancelled) return;
      lookups = shared->lookups;
    }

    // 2. Names that cannot be resolved fail now; one request per distinct
    // address for the rest.
    std::vector<IPv4Bytes> addresses;
    std::vector<std::vector<std::size_t>> entriesOfAddress;
    std::map<IPv4Bytes, std::size_t> addressIndex;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (!lookups[k].address) {
        post(entriesOfName[k], {roError, 0});
        continue;
      }
      const auto [at, added] = addressIndex.try_emplace(*lookups[k].address, addresses.size());
      if (added) {
        addresses.push_back(*lookups[k].address);
        entriesOfAddress.emplace_back();
      }
      auto& entries = entriesOfAddress[at->second];
      entries.insert(entries.end(), entriesOfName[k].begin(), entriesOfName[k].end());
    }
    if (addresses.empty()) return;

    SweepOptions options;
    options.timeoutMs = timeoutMs;
    options.interval = SendInterval(addresses.size());
    options.otherErrorsFail = true;
    options.onResult = [&](std::size_t k, const SweepResult& result) { post(entriesOfAddress[k], FromSweep(result)); };
    options.stopRequested = cancelled;
    try {
      EchoSweep sweep;
      sweep.Run(addresses, options);
    } catch (const KelvanoError&) {
      // No ICMP socket ("Cannot allocate socket."): every probe fails.
      post(unreported(), {roError, 0});
      return;
    }
    // Requests that got no answer in time.
    post(unreported(), {roTimedOut, 0});
  } catch (...) {
    // Whatever went wrong, every entry gets its result, so the refresh ends.
    if (!cancelled()) post(unreported(), {roError, 0});
  }
}
