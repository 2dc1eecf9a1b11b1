// SPDX-License-Identifier: GPL-3.0-or-later
// The window's prober on this machine's loopback: bad input (thousands of
// entries with one host, literals and names for one address, names with a
// NUL byte) gets exactly one result per entry, and a run that ends early
// delivers nothing more. Hosts elsewhere and real names are tested through
// the window in namespaces (tests/window/refresh_netns_test.cpp).
#include "list/model/computer_list.h"
#include "list/refresh/window_prober.h"

#include "net/base/errors.h"
#include "net/icmp/icmp_socket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <map>

namespace {

std::string IcmpSkipReason() {
  try {
    IcmpSocket socket(IPPROTO_ICMP);
    return {};
  } catch (const KelvanoError& error) {
    return std::string("no ICMP socket may be opened here (") + error.what() +
           "); run as root or allow the group by net.ipv4.ping_group_range";
  }
}

// Every result a run delivered, by entry.
struct Delivered {
  std::map<std::size_t, std::vector<ProbeResult>> results;
  void Receive(ProbeRun& run) {
    QObject::connect(&run, &ProbeRun::Result,
                     [this](std::size_t index, const ProbeResult& result) { results[index].push_back(result); });
  }
  // Processes events until `count` entries have a result, at most 20 s.
  bool WaitFor(std::size_t count) {
    const QDeadlineTimer deadline(20000);
    while (results.size() < count && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return results.size() >= count;
  }
};

TEST(WindowProber, ThousandsOfEntriesForOneAddressAndBadNamesGetOneResultEach) {
  if (auto why = IcmpSkipReason(); !why.empty()) GTEST_SKIP() << why;
  QList<QByteArray> hosts;
  for (int i = 0; i < 3000; ++i) hosts.append("127.0.0.1");
  for (int i = 0; i < 300; ++i) hosts.append(i % 2 ? "localhost" : "LOCALHOST");
  hosts.append({"127.1", "0x7f000001", "127.0.0.2"});
  for (int i = 0; i < 200; ++i) hosts.append(QByteArray("pc\0", 3) + QByteArray::number(i % 3));

  ComputerList list;
  WindowProber prober(list);
  prober.ReceiveTimeout = 1000;
  Delivered delivered;
  const auto run = prober.Start(hosts);
  delivered.Receive(*run);
  ASSERT_TRUE(delivered.WaitFor(static_cast<std::size_t>(hosts.size())));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  ASSERT_EQ(delivered.results.size(), static_cast<std::size_t>(hosts.size()));
  for (const auto& [index, results] : delivered.results) {
    ASSERT_EQ(results.size(), 1u) << "entry " << index;
    const bool badName = hosts[static_cast<int>(index)].contains('\0');
    EXPECT_EQ(results[0].outcome.reach, badName ? Reach::NotFound : Reach::Answered) << "entry " << index;
  }
}

TEST(WindowProber, ARunThatEndsEarlyDeliversNothingMoreAndTheNextRunWorks) {
  if (auto why = IcmpSkipReason(); !why.empty()) GTEST_SKIP() << why;
  const QList<QByteArray> hosts{"127.0.0.1", "localhost", QByteArray("pc\0", 3), "127.0.0.3"};
  ComputerList list;
  WindowProber prober(list);
  prober.ReceiveTimeout = 1000;
  Delivered early;
  {
    const auto run = prober.Start(hosts);
    early.Receive(*run);
    // The worker has begun; the results are on their way or about to be.
  }

  Delivered next;
  const auto run = prober.Start(hosts);
  next.Receive(*run);
  ASSERT_TRUE(next.WaitFor(4));
  // One worker posts in order: whatever the early run posted came before
  // the next run's results.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(early.results.empty());
  for (const auto& [index, results] : next.results) EXPECT_EQ(results.size(), 1u) << "entry " << index;
  EXPECT_EQ(next.results.at(0)[0].outcome.reach, Reach::Answered);
  EXPECT_EQ(next.results.at(1)[0].outcome.reach, Reach::Answered);
  EXPECT_EQ(next.results.at(2)[0].outcome.reach, Reach::NotFound);
  EXPECT_EQ(next.results.at(3)[0].outcome.reach, Reach::Answered);
}

TEST(WindowProber, AllRequestsLeaveWithinAQuarterSecondHoweverManyThereAre) {
  const std::pair<std::size_t, long> rows[] = {
      {1, 1000}, {250, 1000}, {251, 996}, {1000, 250}, {65535, 3}, {1000000, 0},
  };
  for (const auto& [targets, microseconds] : rows)
    EXPECT_EQ(WindowProber::SendInterval(targets).count(), microseconds) << targets << " targets";
}

}  // namespace
