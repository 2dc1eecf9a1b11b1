// SPDX-License-Identifier: GPL-3.0-or-later
// Many hosts looked up at once: literals answered on the spot, names side by
// side on lookup threads (never more than kMaxLookupThreads), nothing
// reported after a cancel. The lookups are fakes here, except where
// LookupIPv4 answers without any resolver.
#include "net/names/host_lookups.h"

#include "net/base/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Collects what the lookups report and lets the test wait for all of it.
class Reports {
public:
  HostLookups::Report Receiver() {
    return [this](std::size_t index, const HostLookupResult& result) {
      std::lock_guard lock(mutex_);
      results_[index].push_back(result);
      threads_[index] = std::this_thread::get_id();
      changed_.notify_all();
    };
  }

  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return results_.size() >= count; });
  }

  std::map<std::size_t, std::vector<HostLookupResult>> Results() {
    std::lock_guard lock(mutex_);
    return results_;
  }
  std::thread::id ThreadOf(std::size_t index) {
    std::lock_guard lock(mutex_);
    return threads_[index];
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, std::vector<HostLookupResult>> results_;
  std::map<std::size_t, std::thread::id> threads_;
};

// Holds every lookup until `wanted` are inside at once (or, failing that,
// for a while), counting the most it saw.
class Gate {
public:
  explicit Gate(int wanted) : wanted_(wanted) {}

  void Enter() {
    std::unique_lock lock(mutex_);
    mostInside_ = std::max(mostInside_, ++inside_);
    if (inside_ >= wanted_) opened_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 5s, [&] { return opened_; });
    --inside_;
  }

  int MostInside() {
    std::lock_guard lock(mutex_);
    return mostInside_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int wanted_;
  int inside_ = 0;
  int mostInside_ = 0;
  bool opened_ = false;
};

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("pc-" + std::to_string(i));
  return names;
}

// "pc-N" lives at 192.0.2.N (N < 256).
IPv4Bytes AddressOf(const std::string& name) {
  return {192, 0, 2, static_cast<std::uint8_t>(std::stoi(name.substr(3)))};
}

TEST(HostLookups, LiteralsAreAnsweredAtOnceAndNamesOnLookupThreadsOfTheirOwn) {
  Reports reports;
  std::atomic<int> lookups = 0;
  // x200 is a literal as well, but a host name first: its lookup may wait
  // on a name server, so it waits on a thread of its own.
  HostLookups running({"pc-7", "10.1", "0x7f.1", "pc-9", "x200"}, reports.Receiver(), [&](const std::string& host) {
    ++lookups;
    if (host == "x200") return IPv4Bytes{192, 0, 2, 200};
    return host.starts_with("pc-") ? AddressOf(host) : LookupIPv4(host);
  });
  // Before any thread has had to run: the two literals are in.
  const auto early = reports.Results();
  EXPECT_TRUE(early.contains(1) && early.contains(2));
  ASSERT_TRUE(reports.WaitFor(5));
  const auto results = reports.Results();
  EXPECT_EQ(results.at(0)[0].address, (IPv4Bytes{192, 0, 2, 7}));
  EXPECT_EQ(results.at(1)[0].address, (IPv4Bytes{10, 0, 0, 1}));
  EXPECT_EQ(results.at(2)[0].address, (IPv4Bytes{127, 0, 0, 1}));
  EXPECT_EQ(results.at(3)[0].address, (IPv4Bytes{192, 0, 2, 9}));
  for (const auto& [index, reported] : results) EXPECT_EQ(reported.size(), 1u) << "host " << index;
  EXPECT_EQ(results.at(4)[0].address, (IPv4Bytes{192, 0, 2, 200}));
  EXPECT_EQ(reports.ThreadOf(1), std::this_thread::get_id());
  EXPECT_NE(reports.ThreadOf(0), std::this_thread::get_id());
  EXPECT_NE(reports.ThreadOf(4), std::this_thread::get_id());
  EXPECT_EQ(lookups, 5);
}

TEST(HostLookups, NamesAreLookedUpSideBySide) {
  constexpr int kNames = 20;
  Reports reports;
  Gate gate(kNames);
  HostLookups running(Names(kNames), reports.Receiver(), [&](const std::string& host) {
    gate.Enter();  // opens only when all of them are waiting at once
    return AddressOf(host);
  });
  ASSERT_TRUE(reports.WaitFor(kNames));
  EXPECT_EQ(gate.MostInside(), kNames);
  const auto results = reports.Results();
  for (int i = 0; i < kNames; ++i) {
    ASSERT_TRUE(results.at(i)[0].address) << i;
    EXPECT_EQ(FormatIPv4(*results.at(i)[0].address), "192.0.2." + std::to_string(i));
  }
}

TEST(HostLookups, NoMoreLookupsAtOnceThanThreadsAllowed) {
  constexpr int kNames = static_cast<int>(HostLookups::kMaxLookupThreads) + 36;
  Reports reports;
  Gate gate(static_cast<int>(HostLookups::kMaxLookupThreads));
  HostLookups running(Names(kNames), reports.Receiver(), [&](const std::string&) {
    gate.Enter();
    return IPv4Bytes{192, 0, 2, 1};
  });
  ASSERT_TRUE(reports.WaitFor(kNames));
  EXPECT_EQ(gate.MostInside(), static_cast<int>(HostLookups::kMaxLookupThreads));
  EXPECT_EQ(reports.Results().size(), static_cast<std::size_t>(kNames));
}

TEST(HostLookups, FailuresCarryTheLookupsMessage) {
  Reports reports;
  // The real lookup: it refuses a name with a NUL byte before any resolver
  // is asked, and needs none for "localhost" or a literal.
  HostLookups running({std::string("pc\0x", 4), "localhost", "LOCALHOST", "127.0.0.1"}, reports.Receiver());
  ASSERT_TRUE(reports.WaitFor(4));
  const auto results = reports.Results();
  EXPECT_FALSE(results.at(0)[0].address);
  EXPECT_EQ(results.at(0)[0].error, (ErrorCode{Fault::Socket, kWsaHostNotFound}));
  for (std::size_t i : {1, 2, 3}) EXPECT_EQ(results.at(i)[0].address, (IPv4Bytes{127, 0, 0, 1})) << i;

  Reports odd;
  HostLookups strange({"pc-1"}, odd.Receiver(), [](const std::string&) -> IPv4Bytes { throw SocketError(kWsaNoData); });
  ASSERT_TRUE(odd.WaitFor(1));
  EXPECT_FALSE(odd.Results().at(0)[0].address);
  EXPECT_EQ(odd.Results().at(0)[0].error, (ErrorCode{Fault::Socket, kWsaNoData}));
}

TEST(HostLookups, ACancelStopsTheReportsAndTheLookupsNotBegun) {
  Reports reports;
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, released = false;
  std::atomic<int> begun = 0;
  // Held by the lookup threads only: when it is gone, so are they.
  auto threadsAlive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = threadsAlive;
  {
    // One thread per name would start them all; give it more names than threads.
    std::vector<std::string> names = Names(static_cast<int>(HostLookups::kMaxLookupThreads) + 10);
    HostLookups running(names, reports.Receiver(), [&, keep = std::move(threadsAlive)](const std::string&) {
      ++begun;
      std::unique_lock lock(mutex);
      inside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      return IPv4Bytes{192, 0, 2, 1};
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; }));
    lock.unlock();
    running.Cancel();
    lock.lock();
    released = true;
    changed.notify_all();
  }
  for (int i = 0; i < 1000 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(watch.expired()) << "the lookup threads did not end";
  EXPECT_TRUE(reports.Results().empty());
  EXPECT_LE(begun, static_cast<int>(HostLookups::kMaxLookupThreads)) << "lookups not yet begun are skipped";
}

}  // namespace
