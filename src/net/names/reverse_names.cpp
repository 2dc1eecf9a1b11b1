// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/names/reverse_names.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Shared between the caller and the lookup threads, which may outlive the
// call: each thread holds it until it ends.
struct Batch {
  // Guards the names, the done flags and both counters once threads run; `addresses` is filled
  // before the first starts and not changed afterwards.
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<IPv4Bytes> addresses;
  std::vector<std::string> names;
  std::vector<bool> done;
  std::size_t next = 0;  // the next address a thread takes
  std::size_t doneCount = 0;
};

void Work(const std::shared_ptr<Batch>& batch) {
  for (;;) {
    std::size_t index;
    IPv4Bytes address;
    {
      std::lock_guard lock(batch->mutex);
      if (batch->next >= batch->addresses.size()) return;
      index = batch->next++;
      address = batch->addresses[index];
    }
    // Looked up without the lock, so a slow name server holds up neither the other threads nor the
    // caller's time limit.
    std::string name = ReverseName(address);
    std::lock_guard lock(batch->mutex);
    batch->names[index] = std::move(name);
    batch->done[index] = true;
    // Counts lookups that found no name too, so the last one to end wakes the caller whatever the
    // answers were.
    if (++batch->doneCount == batch->addresses.size()) batch->finished.notify_all();
  }
}

}  // namespace

std::string ReverseName(const IPv4Bytes& address) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  std::memcpy(&socketAddress.sin_addr, address.data(), address.size());
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name an error; otherwise its numeric text would come
  // back as if it were a name.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host, sizeof host,
                  nullptr, 0, NI_NAMEREQD) != 0)
    return {};
  return host;
}

ReverseNameResults ReverseNames(const std::vector<IPv4Bytes>& addresses, std::chrono::milliseconds timeLimit,
                                unsigned maxThreads) {
  ReverseNameResults results;
  results.names.resize(addresses.size());
  if (addresses.empty()) return results;

  auto batch = std::make_shared<Batch>();
  // A copy, since a thread may still read it after the caller's vector is gone.
  batch->addresses = addresses;
  batch->names.resize(addresses.size());
  batch->done.resize(addresses.size(), false);
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;

  // One thread per address up to maxThreads, where 0 counts as 1: 5 addresses with a limit of 32
  // start 5 threads, 100 start 32.
  const std::size_t threads = std::clamp<std::size_t>(addresses.size(), 1, std::max(1u, maxThreads));
  std::size_t started = 0;
  for (; started < threads; ++started) {
    try {
      std::thread(Work, batch).detach();
    } catch (const std::system_error&) {
      break;  // fewer threads then; the ones running take all addresses
    }
  }
  if (started == 0) Work(batch);  // no thread at all: one after another, here

  std::unique_lock lock(batch->mutex);
  // The predicate is tested before the first wait, so a batch that finished earlier is not missed.
  // The lock stays held from here on, which keeps late results out while the names are copied.
  batch->finished.wait_until(lock, deadline, [&] { return batch->doneCount == batch->addresses.size(); });
  // Threads still in a lookup store their result in the batch, then find no address left and
  // return.
  batch->next = batch->addresses.size();  // nothing more is started
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // The flag decides, not the name: a finished lookup may have an empty name and is not counted
    // as unfinished.
    if (batch->done[i])
      results.names[i] = batch->names[i];
    else
      ++results.unfinished;
  }
  return results;
}
