// SPDX-License-Identifier: GPL-3.0-or-later
// The status refresh and the wake button's click, against loopback only
// (hosts elsewhere and names are tested inside namespaces, see
// refresh_netns_test.cpp).
#include "list/model/computer_list.h"
#include "support/fake_wake_world.h"
#include "ui_test_support.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class RefreshTest : public testing::Test {
protected:
  QString Status(int position) { return QString::fromUtf8(form_.List().SubItem(position, 2)); }
  void Add(const char* host) { ASSERT_TRUE(form_.AddEntry(host, "Büro", "00-11-22-33-44-55")); }

  ScratchWorkingDirectory workingDirectory_;
  MessageBoxRecorder boxes_;
  TForm1 form_;
};

const QRegularExpression kGermanEcho("^\\d+ ms \\(An\\)$");
const QRegularExpression kEnglishEcho("^\\d+ ms \\(On\\)$");

}  // namespace

TEST_F(RefreshTest, EmptyListProbesNothingAndShowsNothing) {
  form_.FormShow();
  EXPECT_TRUE(boxes_.Shown().isEmpty());
  EXPECT_FALSE(form_.Refreshing());
}

TEST_F(RefreshTest, LoopbackAnswersInTheCurrentLanguage) {
  KELVANO_NEEDS_ECHO_SOCKET();
  Add("127.0.0.1");
  Add("localhost");
  ASSERT_TRUE(RefreshAndWait(form_));
  EXPECT_TRUE(boxes_.Shown().isEmpty());
  EXPECT_TRUE(kGermanEcho.match(Status(0)).hasMatch()) << Status(0).toStdString();
  EXPECT_TRUE(kGermanEcho.match(Status(1)).hasMatch()) << Status(1).toStdString();

  // What the probe found is kept: a language switch re-words it at once,
  // with the same round trip.
  const QString german = Status(0);
  form_.SetLanguage("EN");
  EXPECT_TRUE(kEnglishEcho.match(Status(0)).hasMatch()) << Status(0).toStdString();
  EXPECT_EQ(Status(0).section(' ', 0, 0), german.section(' ', 0, 0));
  ASSERT_TRUE(RefreshAndWait(form_));
  EXPECT_TRUE(kEnglishEcho.match(Status(0)).hasMatch()) << Status(0).toStdString();
}

TEST_F(RefreshTest, FirstRefreshAndItsBoxesComeBeforeTheWindowIsMapped) {
  KELVANO_NEEDS_ECHO_SOCKET();
  // An entry without a status sub-item ends the refresh with the index error,
  // a box that must appear while the window is still unmapped.
  Add("127.0.0.1");
  form_.List().Append(ComputerEntry{"127.0.0.1", {"Büro", "00-11-22-33-44-55"}, CheckedMark::Unset});
  Add("127.0.0.1");
  int boxesWhileMapped = 0;
  boxes_.onShow = [&](const ShownMessageBox&) {
    if (form_.isVisible() || (form_.windowHandle() && form_.windowHandle()->isVisible())) ++boxesWhileMapped;
  };
  ASSERT_TRUE(StartAndWait(form_));
  ASSERT_FALSE(boxes_.Shown().isEmpty());
  EXPECT_EQ(boxesWhileMapped, 0);
  EXPECT_EQ(boxes_.Shown().last().kind, MessageBoxKind::Error);
  EXPECT_EQ(boxes_.Shown().last().text, QString::fromUtf8("Der Index der Liste überschreitet das Maximum (2)"));
  EXPECT_TRUE(form_.isVisible()) << "the window is shown after the failed refresh";
  EXPECT_TRUE(kGermanEcho.match(Status(0)).hasMatch()) << Status(0).toStdString();
  EXPECT_EQ(Status(2), " ") << "the refresh ended at the entry without a status";
}

TEST_F(RefreshTest, SecondRefreshWhileOneRunsIsRefused) {
  KELVANO_NEEDS_ECHO_SOCKET();
  Add("127.0.0.1");
  Add("127.0.0.1");
  bool nestedRan = false;
  QString secondStatusAfterNested;
  // Runs inside the first refresh, at its first event processing.
  QMetaObject::invokeMethod(
      &form_,
      [&] {
        nestedRan = true;
        EXPECT_TRUE(form_.Refreshing());
        form_.FormShow();
        secondStatusAfterNested = Status(1);
      },
      Qt::QueuedConnection);
  ASSERT_TRUE(RefreshAndWait(form_));
  ASSERT_TRUE(nestedRan);
  EXPECT_EQ(secondStatusAfterNested, " ") << "the nested refresh did not probe";
  EXPECT_TRUE(kGermanEcho.match(Status(1)).hasMatch()) << "the first refresh finished";
  EXPECT_FALSE(form_.Refreshing());
}

// Names with a NUL byte fail at once, before any resolver is asked, so they
// give entries whose result differs from their loopback neighbours'.
QByteArray Unresolvable(const char* name) { return QByteArray(name) + '\0'; }

TEST_F(RefreshTest, EntriesDeletedDuringTheRefreshGetNothingAndTheOthersTheirOwn) {
  KELVANO_NEEDS_ECHO_SOCKET();
  form_.List().Append(ComputerEntry{"127.0.0.1", {"B\xfcro", "00-11-22-33-44-55", " "}, CheckedMark::Unset});
  form_.List().Append(ComputerEntry{Unresolvable("gone"), {"Flur", "00-11-22-33-44-66", " "}, CheckedMark::Unset});
  form_.List().Append(ComputerEntry{Unresolvable("kept"), {"Lager", "00-11-22-33-44-77", " "}, CheckedMark::Unset});
  form_.List().Append(ComputerEntry{"127.0.0.1", {"Keller", "00-11-22-33-44-88", " "}, CheckedMark::Unset});
  int written = 0;
  // After the first status is written, the user deletes "gone" (position 1).
  QObject::connect(&form_.List(), &QAbstractItemModel::dataChanged, &form_, [&] {
    if (++written != 1) return;
    QMetaObject::invokeMethod(
        &form_,
        [&] {
          form_.List().ClearSelection();
          form_.List().selectionModel()->select(form_.List().index(1, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
          form_.List().DeleteSelectedEntries();
        },
        Qt::QueuedConnection);
  });
  ASSERT_TRUE(RefreshAndWait(form_));
  ASSERT_EQ(form_.List().Count(), 3);
  EXPECT_EQ(form_.List().Entry(1).Caption(), Unresolvable("kept"));
  EXPECT_TRUE(kGermanEcho.match(Status(0)).hasMatch()) << Status(0).toStdString();
  EXPECT_EQ(Status(1), "Fehler") << "the failed entry got its own result, not the deleted one's";
  EXPECT_TRUE(kGermanEcho.match(Status(2)).hasMatch()) << Status(2).toStdString();
  EXPECT_EQ(written, 3);
  ASSERT_EQ(boxes_.Shown().size(), 1) << "no box for the deleted entry";
  EXPECT_EQ(boxes_.Shown()[0].text,
            "Fehler: Computer " + QString::fromUtf8(Unresolvable("kept")) + " ist nicht vorhanden!");
}

TEST_F(RefreshTest, ResultsFollowTheirEntriesWhenTheListIsSortedDuringTheRefresh) {
  KELVANO_NEEDS_ECHO_SOCKET();
  Add("127.0.0.1");
  form_.List().Append(ComputerEntry{Unresolvable("z-pc"), {"Flur", "00-11-22-33-44-66", " "}, CheckedMark::Unset});
  Add("127.0.0.1");
  int written = 0;
  // After the first status is written, the user sorts by host, "z-pc" first.
  QObject::connect(&form_.List(), &QAbstractItemModel::dataChanged, &form_, [&] {
    if (++written == 1)
      QMetaObject::invokeMethod(&form_, [&] { form_.List().sort(0, Qt::DescendingOrder); }, Qt::QueuedConnection);
  });
  ASSERT_TRUE(RefreshAndWait(form_));
  ASSERT_EQ(form_.List().Entry(0).Caption(), Unresolvable("z-pc"));
  EXPECT_EQ(Status(0), "Fehler");
  EXPECT_TRUE(kGermanEcho.match(Status(1)).hasMatch()) << Status(1).toStdString();
  EXPECT_TRUE(kGermanEcho.match(Status(2)).hasMatch()) << Status(2).toStdString();
  EXPECT_EQ(boxes_.Shown().size(), 1);
}

// The button sends one magic packet per selected entry through the window's
// sender; pointed at a loopback receiver here, the broadcast is tested in a
// namespace by the end-to-end script.
TEST_F(RefreshTest, WakeButtonSendsOnePacketPerSelectedEntry) {
  // A receiver on loopback with a port of the system's choosing.
  const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(receiver, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
  form_.UDP.Host = "127.0.0.1";
  form_.UDP.Port = ntohs(address.sin_port);
  EXPECT_TRUE(form_.UDP.BroadcastEnabled());
  // The woken entries are watched; their names must not reach the machine's
  // resolver, so the watch looks them up in a world of its own.
  auto world = std::make_shared<FakeWakeWorld>();
  form_.SetProbeWorld(world, world);

  Add("pc-1");
  ASSERT_TRUE(form_.AddEntry("pc-2", "Lager", "00-AA-BB-CC-DD-EE"));
  form_.List().SetSubItem(0, 2, "NA (Aus)");
  auto* selection = form_.List().selectionModel();
  form_.List().ClearSelection();
  for (int row : {0, 1})
    selection->select(form_.List().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  auto* button = form_.findChild<QPushButton*>("ButtonWOL");
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(boxes_.Shown().isEmpty());
  EXPECT_EQ(form_.Prober().Watching(), 2);

  QList<QByteArray> packets;
  pollfd ready{receiver, POLLIN, 0};
  while (packets.size() < 3 && poll(&ready, 1, 500) == 1) {
    char datagram[512];
    const ssize_t n = recv(receiver, datagram, sizeof datagram, 0);
    if (n < 0) break;
    packets.append(QByteArray(datagram, static_cast<int>(n)));
  }
  close(receiver);
  ASSERT_EQ(packets.size(), 2);
  EXPECT_EQ(packets[0].size(), 102);
  EXPECT_EQ(packets[0].left(6), QByteArray(6, '\xff'));
  EXPECT_EQ(packets[0].mid(6, 6), QByteArray::fromHex("001122334455"));
  EXPECT_EQ(packets[1].mid(6, 6), QByteArray::fromHex("00AABBCCDDEE"));
}
