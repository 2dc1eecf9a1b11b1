// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/names/host_lookups.h"

#include "net/base/errors.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

struct HostLookups::State {
  std::mutex mutex;  // guards everything below and serialises the reports
  bool cancelled = false;
  std::vector<std::string> hosts;
  std::vector<std::size_t> waiting;  // positions no thread has taken yet
  std::size_t nextWaiting = 0;
  Report report;
  Lookup lookup;
};

namespace {

HostLookupResult LookUp(const HostLookups::Lookup& lookup, const std::string& host) {
  try {
    return {lookup(host), {}};
  } catch (const KelvanoError& error) {
    return {std::nullopt, error.Error()};
  } catch (...) {
    return {std::nullopt, {Fault::Socket, kWsaNoRecovery}};
  }
}

}  // namespace

void HostLookups::LookUpWaiting(const std::shared_ptr<State>& state) {
  for (;;) {
    std::size_t index = 0;
    {
      std::lock_guard lock(state->mutex);
      if (state->cancelled || state->nextWaiting == state->waiting.size()) return;
      index = state->waiting[state->nextWaiting++];
    }
    // Outside the lock: this is the call that may take long.
    const HostLookupResult result = LookUp(state->lookup, state->hosts[index]);
    std::lock_guard lock(state->mutex);
    if (state->cancelled) return;
    state->report(index, result);
  }
}

HostLookups::HostLookups(std::vector<std::string> hosts, Report report, Lookup lookup)
    : state_(std::make_shared<State>()) {
  state_->hosts = std::move(hosts);
  state_->report = std::move(report);
  state_->lookup = std::move(lookup);

  for (std::size_t i = 0; i < state_->hosts.size(); ++i) {
    if (AnsweredWithoutResolver(state_->hosts[i])) {
      const HostLookupResult result = LookUp(state_->lookup, state_->hosts[i]);
      std::lock_guard lock(state_->mutex);
      state_->report(i, result);
    } else {
      state_->waiting.push_back(i);
    }
  }

  const std::size_t threads = std::min(state_->waiting.size(), kMaxLookupThreads);
  std::size_t started = 0;
  for (; started < threads; ++started) {
    try {
      // Detached: a thread blocked in the resolver cannot be stopped, and
      // nobody should have to wait for it. It holds only the shared state.
      std::thread(LookUpWaiting, state_).detach();
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: the ones running share the work
    }
  }
  // Not even one thread: the names are looked up here, one after another.
  if (started == 0) LookUpWaiting(state_);
}

HostLookups::~HostLookups() { Cancel(); }

void HostLookups::Cancel() {
  std::lock_guard lock(state_->mutex);
  state_->cancelled = true;
  state_->report = nullptr;  // lets go of what it holds now, not when the last lookup ends
}
