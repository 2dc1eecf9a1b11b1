// The status refresh and the wake button's click, against loopback only
// (hosts elsewhere and names are tested inside namespaces, see
// refresh_netns_test.cpp).
#include "MessageBoxes.h"
#include "Unit1.h"
#include "computer_list.h"
#include "ui_test_support.h"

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

// Every test gets fresh members, built in the order declared. The scratch folder comes before the
// form, which looks for its list file in the working directory as it is built, and the recorder
// comes before the form so that a box shown during construction is caught too. Destruction runs
// the other way round.
class RefreshTest : public testing::Test {
protected:
  // Sub-items count from 0: comment, hardware address, then the status at 2, which a newly added
  // entry holds as a single space.
  QString Status(int position) { return QString::fromUtf8(form_.List().SubItem(position, 2)); }
  // A failed ASSERT here leaves only this helper; the calling test records the failure and runs
  // on.
  void Add(const char* host) { ASSERT_TRUE(form_.AddEntry(host, "Büro", "00-11-22-33-44-55")); }

  ScratchWorkingDirectory workingDirectory_;
  MessageBoxRecorder boxes_;
  TForm1 form_;
};

// Anchored at both ends, so "0 ms (An)" matches but "NA (Aus)" or the blank status does not.
const QRegularExpression kGermanEcho("^\\d+ ms \\(An\\)$");
const QRegularExpression kEnglishEcho("^\\d+ ms \\(On\\)$");

}  // namespace

TEST_F(RefreshTest, EmptyListProbesNothingAndShowsNothing) {
  // Called directly, the refresh runs without the window being shown. With no entries there is
  // nothing to probe, so this test needs no echo socket.
  form_.FormShow();
  EXPECT_TRUE(boxes_.Shown().isEmpty());
  EXPECT_FALSE(form_.Refreshing());
}

TEST_F(RefreshTest, LoopbackAnswersInTheCurrentLanguage) {
  KELVANO_NEEDS_ECHO_SOCKET();
  Add("127.0.0.1");
  Add("localhost");
  form_.FormShow();
  EXPECT_TRUE(boxes_.Shown().isEmpty());
  EXPECT_TRUE(kGermanEcho.match(Status(0)).hasMatch()) << Status(0).toStdString();
  EXPECT_TRUE(kGermanEcho.match(Status(1)).hasMatch()) << Status(1).toStdString();

  // Only the next refresh writes the new language's text, so the status is matched once before it
  // and once after.
  form_.SetLanguage("EN");
  EXPECT_TRUE(kGermanEcho.match(Status(0)).hasMatch()) << "a language switch leaves statuses alone";
  form_.FormShow();
  EXPECT_TRUE(kEnglishEcho.match(Status(0)).hasMatch()) << Status(0).toStdString();
}

TEST_F(RefreshTest, FirstRefreshAndItsBoxesComeBeforeTheWindowIsMapped) {
  KELVANO_NEEDS_ECHO_SOCKET();
  // An entry without a status sub-item ends the refresh with the index error,
  // a box that must appear while the window is still unmapped.
  Add("127.0.0.1");
  // Two sub-items fill positions 0 and 1, so the status position 2 does not exist.
  form_.List().Append(ComputerEntry{"127.0.0.1", {"Büro", "00-11-22-33-44-55"}, CheckedMark::Unset});
  Add("127.0.0.1");
  int boxesWhileMapped = 0;
  boxes_.onShow = [&](const ShownMessageBox&) {
    // The handle is null until the native window is created, which also counts as unmapped.
    if (form_.windowHandle() && form_.windowHandle()->isVisible()) ++boxesWhileMapped;
  };
  form_.show();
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
        // Re-enters on the same thread while the outer call is still on the stack.
        form_.FormShow();
        // Read at once, because the outer refresh fills this status in later and would hide
        // whether the nested call had probed.
        secondStatusAfterNested = Status(1);
      },
      Qt::QueuedConnection);
  form_.FormShow();
  ASSERT_TRUE(nestedRan);
  EXPECT_EQ(secondStatusAfterNested, " ") << "the nested refresh did not probe";
  EXPECT_TRUE(kGermanEcho.match(Status(1)).hasMatch()) << "the first refresh finished";
  EXPECT_FALSE(form_.Refreshing());
}

TEST_F(RefreshTest, EntriesDeletedDuringTheRefreshEndItAtTheFirstGap) {
  KELVANO_NEEDS_ECHO_SOCKET();
  for (int i = 0; i < 3; ++i) Add("127.0.0.1");
  int probed = 0;
  // After the first status is written, the user deletes the last two.
  QObject::connect(&form_.List(), &QAbstractItemModel::dataChanged, &form_, [&] {
    // Only the first status write queues the deletion; later ones would just raise the count.
    if (++probed != 1) return;
    // Queued, so the rows go when the refresh next processes events and not in the middle of its
    // write to the model.
    QMetaObject::invokeMethod(
        &form_,
        [&] {
          form_.List().ClearSelection();
          auto* selection = form_.List().selectionModel();
          for (int row : {1, 2})
            selection->select(form_.List().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
          form_.List().DeleteSelectedEntries();
        },
        Qt::QueuedConnection);
  });
  form_.FormShow();
  ASSERT_EQ(form_.List().Count(), 1);
  EXPECT_TRUE(kGermanEcho.match(Status(0)).hasMatch());
  // Three entries but one write: after the deletion position 1 no longer exists, and the refresh
  // stops there without an index error box.
  EXPECT_EQ(probed, 1);
  EXPECT_TRUE(boxes_.Shown().isEmpty());
}

// The button sends one magic packet per selected entry through the window's
// sender; pointed at a loopback receiver here, the broadcast is tested in a
// namespace by the end-to-end script.
TEST_F(RefreshTest, WakeButtonSendsOnePacketPerSelectedEntry) {
  // A receiver on loopback with a port of the system's choosing.
  const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(receiver, 0);
  // The zeroed port lets the system pick a free one; getsockname then reads it back in network
  // byte order, hence the ntohs for the sender.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
  form_.UDP.Host = "127.0.0.1";
  form_.UDP.Port = ntohs(address.sin_port);
  EXPECT_TRUE(form_.UDP.BroadcastEnabled());

  Add("pc-1");
  ASSERT_TRUE(form_.AddEntry("pc-2", "Lager", "00-AA-BB-CC-DD-EE"));
  // The German off text makes the entry wakeable. The second entry keeps its blank status and
  // still gets its packet.
  form_.List().SetSubItem(0, 2, "NA (Aus)");
  auto* selection = form_.List().selectionModel();
  form_.List().ClearSelection();
  for (int row : {0, 1})
    selection->select(form_.List().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  auto* button = form_.findChild<QPushButton*>("ButtonWOL");
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_TRUE(boxes_.Shown().isEmpty());

  QList<QByteArray> packets;
  pollfd ready{receiver, POLLIN, 0};
  // Reads up to three, one more than expected, so a surplus packet fails the size check; 500 ms of
  // silence ends the loop.
  while (packets.size() < 3 && poll(&ready, 1, 500) == 1) {
    char datagram[512];
    const ssize_t n = recv(receiver, datagram, sizeof datagram, 0);
    if (n < 0) break;
    packets.append(QByteArray(datagram, static_cast<int>(n)));
  }
  // Closed before the ASSERT below, which would leave the test on failure.
  close(receiver);
  ASSERT_EQ(packets.size(), 2);
  // 6 bytes of FF plus 16 copies of the 6-byte address: 6 + 16 * 6 = 102. The first copy starts at
  // offset 6.
  EXPECT_EQ(packets[0].size(), 102);
  EXPECT_EQ(packets[0].left(6), QByteArray(6, '\xff'));
  EXPECT_EQ(packets[0].mid(6, 6), QByteArray::fromHex("001122334455"));
  EXPECT_EQ(packets[1].mid(6, 6), QByteArray::fromHex("00AABBCCDDEE"));
}
