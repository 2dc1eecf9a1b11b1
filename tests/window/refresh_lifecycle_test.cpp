// SPDX-License-Identifier: GPL-3.0-or-later
// The main window around a refresh that is still running: it is not shown,
// not even to a screen reader, before its first refresh has ended; that
// refresh's boxes stand on screen on their own; and closing meanwhile saves
// the list as it stands without waiting for any probe. The probes here stop
// at a gate the test opens (gated_prober.h), so what runs when is decided by
// the test, not by a clock.
#include "gated_prober.h"
#include "list/model/computer_list.h"
#include "ui_test_support.h"
#include "window/MessageBoxes.h"
#include "window/Unit1.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const ProbeResult kFailed{{Reach::NotFound, 0, {Fault::Socket, kWsaHostNotFound}}, {}};

// What a screen reader is told about `widget`: showing or not.
bool AccessibleShowing(QObject& object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&object);
  return face && !face->state().invisible;
}

// Whether the application's accessible tree, the one an AT-SPI client
// walks, has `window` among its windows, showing.
bool ApplicationTreeShows(QWidget& window) {
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  if (!application) return false;
  for (int i = 0; i < application->childCount(); ++i) {
    QAccessibleInterface* child = application->child(i);
    if (child && child->object() == &window && !child->state().invisible) return true;
  }
  return false;
}

// Every text the accessible tree below `face` carries.
QStringList AccessibleTexts(QAccessibleInterface* face) {
  QStringList texts;
  if (!face) return texts;
  for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
    if (!face->text(kind).isEmpty()) texts.append(face->text(kind));
  for (int i = 0; i < face->childCount(); ++i) texts.append(AccessibleTexts(face->child(i)));
  return texts;
}

class RefreshLifecycle : public testing::Test {
protected:
  void SetUp() override {
    for (const char* host : {"pc-an", "pc-weg", "pc-aus"})
      ASSERT_TRUE(form_.AddEntry(host, QString::fromUtf8("Büro"), "00-11-22-33-44-55"));
    form_.SetProber(std::make_unique<GatedProber>(gate_, std::map<QByteArray, ProbeResult>{
                                                             {"pc-an", {{Reach::Answered, 3, {}}, {}}}, {"pc-weg", kFailed}}));
  }
  void TearDown() override { gate_->Open(); }

  QByteArray Status(int position) const { return form_.List().SubItem(position, kSubItemStatus); }

  ScratchWorkingDirectory workingDirectory_;
  std::shared_ptr<ProbeGate> gate_ = std::make_shared<ProbeGate>();
  TForm1 form_;
};

}  // namespace

TEST_F(RefreshLifecycle, NeitherTheWindowNorTheScreenReaderTreeShowItBeforeTheFirstRefreshEnds) {
  MessageBoxRecorder boxes;
  int boxesWhileShowing = 0;
  boxes.onShow = [&](const ShownMessageBox&) {
    if (form_.isVisible() || AccessibleShowing(form_) || ApplicationTreeShows(form_)) ++boxesWhileShowing;
  };
  QSignalSpy finished(&form_, &TForm1::RefreshFinished);

  form_.ShowAfterFirstRefresh();
  ASSERT_TRUE(gate_->WaitForWorkersAtGate(1));
  // The event loop runs on while the probes are out.
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(form_.Refreshing());
  EXPECT_FALSE(form_.isVisible());
  EXPECT_FALSE(AccessibleShowing(form_));
  EXPECT_FALSE(ApplicationTreeShows(form_));

  gate_->Open();
  ASSERT_TRUE(TurnEventLoopUntil([&] { return finished.count() > 0; }, "the end of the first refresh"));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_TRUE(AccessibleShowing(form_));
  EXPECT_TRUE(ApplicationTreeShows(form_));
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, "Fehler: Computer pc-weg ist nicht vorhanden!");
  EXPECT_EQ(boxesWhileShowing, 0) << "the refresh's box comes before the window";
  EXPECT_EQ(Status(0), "3 ms (An)");
  EXPECT_EQ(Status(1), "Fehler");
  EXPECT_EQ(Status(2), "NA (Aus)");
}

// The box of the first refresh is a real dialog while the main window is
// not shown yet: on screen, centred where the window will appear, read out
// with its text; and closing it, by its button or by the window's close
// button, does not end the program (it is no last window) but lets the
// main window come.
TEST(FirstRefreshBox, StandsOnScreenOnItsOwnBeforeTheWindowAndClosingItEndsNothing) {
  struct Case {
    const char* how;
    bool byCloseButton;
  };
  for (const Case& c : {Case{"answered with OK", false}, Case{"closed by the window's close button", true}}) {
    SCOPED_TRACE(c.how);
    ScratchWorkingDirectory folder;
    TForm1 form;
    ASSERT_TRUE(form.AddEntry("pc-weg", QString::fromUtf8("Büro"), "00-11-22-33-44-55"));
    auto gate = std::make_shared<ProbeGate>();
    form.SetProber(std::make_unique<GatedProber>(gate, std::map<QByteArray, ProbeResult>{{"pc-weg", kFailed}}));
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);

    struct Seen {
      bool found = false, visible = false, accessible = false, windowShowing = true, onScreen = false;
      QPoint centreOffset;
      QStringList texts;
    } seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || seen.found) return;
      seen.found = true;
      seen.visible = box->isVisible();
      seen.accessible = AccessibleShowing(*box);
      seen.texts = AccessibleTexts(QAccessible::queryAccessibleInterface(box));
      seen.windowShowing = form.isVisible() || AccessibleShowing(form) || ApplicationTreeShows(form);
      seen.onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
      seen.centreOffset = box->geometry().center() - form.geometry().center();
      if (c.byCloseButton) box->close();
      else box->button(QMessageBox::Ok)->click();
    });
    watch.start(5);

    form.ShowAfterFirstRefresh();
    gate->Open();
    ASSERT_TRUE(TurnEventLoopUntil([&] { return form.isVisible(); }, "the window's showing"));
    ASSERT_TRUE(seen.found) << "no box was shown";
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.accessible);
    EXPECT_TRUE(seen.texts.contains("Fehler: Computer pc-weg ist nicht vorhanden!"))
        << seen.texts.join('|').toStdString();
    EXPECT_FALSE(seen.windowShowing);
    EXPECT_TRUE(seen.onScreen);
    EXPECT_LE(seen.centreOffset.manhattanLength(), 2) << "centred where the window appears";
    EXPECT_EQ(lastWindowClosed.count(), 0) << "closing the box would have ended the program";
    EXPECT_EQ(form.List().SubItem(0, kSubItemStatus), "Fehler");
    EXPECT_TRUE(ApplicationTreeShows(form));
  }
}

// Closing while the probes are still out: the list is saved as it stands,
// the close does not wait for them, and nothing is written or shown for
// their results, neither when the closed window is still there nor when it
// has gone before the worker goes on.
TEST(ClosingDuringARefresh, SavesTheListAsItStandsAndWaitsForNoProbe) {
  struct Case {
    const char* when;
    bool firstRefresh;  // else F5 on a shown window
    bool windowGoneFirst;  // the window is destroyed before the worker goes on
  };
  const Case cases[] = {
      {"during F5, the closed window still there", false, false},
      {"during the first refresh, the window gone before the worker goes on", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    ScratchWorkingDirectory folder;
    WriteFile("MAC.ini", ListFileBytes({{"pc-an", "B\xfcro", "00-11-22-33-44-55", "NA (Aus)"},
                                        {"pc-weg", "Flur", "00-11-22-33-44-66", " "}}));
    auto gate = std::make_shared<ProbeGate>();
    MessageBoxRecorder boxes;
    auto form = std::make_unique<TForm1>();
    form->SetProber(std::make_unique<GatedProber>(gate, std::map<QByteArray, ProbeResult>{
                                                            {"pc-an", {{Reach::Answered, 3, {}}, {}}}, {"pc-weg", kFailed}}));
    if (c.firstRefresh) {
      form->ShowAfterFirstRefresh();
    } else {
      form->show();
      form->FormShow();
    }
    ASSERT_TRUE(gate->WaitForWorkersAtGate(1));
    ASSERT_TRUE(form->Refreshing());

    EXPECT_TRUE(form->close());
    EXPECT_EQ(gate->RunsEndedBehindTheGate(), 1) << "the close let go of the refresh without waiting for its probes";
    EXPECT_FALSE(form->Refreshing());
    EXPECT_FALSE(form->isVisible());
    const QByteArray saved = ListFileBytes({{"pc-an", "B\xfcro", "00-11-22-33-44-55", "NA (Aus)"},
                                            {"pc-weg", "Flur", "00-11-22-33-44-66", " "}});
    EXPECT_EQ(ReadFile("MAC.ini"), saved);

    if (c.windowGoneFirst) form.reset();
    gate->Open();
    ASSERT_TRUE(gate->WaitForWorkersEnded());
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.Shown().isEmpty()) << "no box for a result after the close";
    EXPECT_EQ(ReadFile("MAC.ini"), saved) << "nothing written after the close";
    if (form) {
      EXPECT_EQ(form->List().SubItem(0, kSubItemStatus), "NA (Aus)") << "no status after the close";
      EXPECT_EQ(form->List().SubItem(1, kSubItemStatus), " ");
      EXPECT_FALSE(form->isVisible()) << "a closed window is not shown by a refresh that ends later";
    }
  }
}
