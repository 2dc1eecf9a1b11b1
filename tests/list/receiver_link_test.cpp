// SPDX-License-Identifier: GPL-3.0-or-later
// The link a worker thread posts its results through: they arrive on the
// receiver's thread in the order posted, and once the receiver detaches
// nothing more is queued, while a worker keeps posting side by side.
#include "list/worker/receiver_link.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Lets queued calls arrive until `done` says so; bounded at 10 s.
template <class Done>
bool DrainUntil(Done done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Lets queued calls arrive for a while.
void Drain() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

TEST(ReceiverLink, PostsFromAWorkerArriveOnTheReceiversThreadInOrder) {
  QObject receiver;
  ReceiverLink<QObject> link;
  link.Attach(&receiver);
  QThread* const receiverThread = QThread::currentThread();
  std::vector<int> arrived;
  bool everyOneOnTheReceiversThread = true;
  constexpr int kPosts = 200;

  std::atomic<int> accepted{0};
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i) {
      const bool posted = link.Post([&, i](QObject& to) {
        everyOneOnTheReceiversThread = everyOneOnTheReceiversThread && QThread::currentThread() == receiverThread &&
                                       &to == &receiver;
        arrived.push_back(i);
      });
      if (posted) ++accepted;
    }
  });
  worker.join();
  EXPECT_EQ(accepted, kPosts);
  EXPECT_TRUE(arrived.empty()) << "delivered before the receiver's event loop ran";
  ASSERT_TRUE(DrainUntil([&] { return arrived.size() == kPosts; })) << arrived.size();
  EXPECT_TRUE(everyOneOnTheReceiversThread);
  for (int i = 0; i < kPosts; ++i) EXPECT_EQ(arrived[static_cast<std::size_t>(i)], i);
}

TEST(ReceiverLink, OnceDetachedNothingMoreIsQueued) {
  // A worker posts until it is refused while the receiver detaches midway:
  // exactly the posts accepted arrive, however the two interleave.
  QObject receiver;
  ReceiverLink<QObject> link;
  link.Attach(&receiver);
  std::atomic<int> accepted{0};
  int arrived = 0;
  std::thread worker([&] {
    // Bounded: a link that never refuses fails the test instead of hanging it.
    for (int i = 0; i < 1'000'000; ++i) {
      if (!link.Post([&arrived](QObject&) { ++arrived; })) return;
      ++accepted;
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 10'000 && accepted < 100; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_GE(accepted, 100) << "the worker's posts were refused while attached";
  link.Detach();
  worker.join();
  EXPECT_FALSE(link.Post([&arrived](QObject&) { ++arrived; }));
  EXPECT_LT(accepted, 1'000'000) << "the worker was never refused";
  ASSERT_TRUE(DrainUntil([&] { return arrived >= accepted; }));
  Drain();
  EXPECT_EQ(arrived, accepted);

  // Posts queued before a receiver goes away are dropped with it.
  auto gone = std::make_unique<QObject>();
  link.Attach(gone.get());
  int arrivedAtTheGone = 0;
  EXPECT_TRUE(link.Post([&arrivedAtTheGone](QObject&) { ++arrivedAtTheGone; }));
  link.Detach();
  gone.reset();
  Drain();
  EXPECT_EQ(arrivedAtTheGone, 0);
}
