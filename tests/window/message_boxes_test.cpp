// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/base/errors.h"
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

// Checks the message boxes and the guard that turns exceptions into error boxes. A
// MessageBoxRecorder on the stack takes the place of the dialogs for as long as it lives: it keeps
// kind, caption, text and answer of each box, so a test runs its calls first and reads Shown()
// afterwards. One test does without it and lets a timer operate the real dialogs. The last two
// tests follow an exception, first out of a guarded handler and then out of a Qt event handler, to
// the error box it ends in.
TEST(ErrorBoxFullStop, AppendedOnlyAfterCharactersSortingAfterTheFullStop) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // The last character decides, by its code: '/' (0x2F) and '?' (0x3F) come after '.' (0x2E) and
  // get a full stop, while ')' (0x29), ',' (0x2C), '-' (0x2D) and a line feed (0x0A) do not. An
  // empty text has no last character and stays empty.
  const Case cases[] = {
      {"Gehe zu!", "Gehe zu!"},
      {"Der Index der Liste überschreitet das Maximum (2)", "Der Index der Liste überschreitet das Maximum (2)"},
      {"Datei MAC.ini kann nicht erstellt werden", "Datei MAC.ini kann nicht erstellt werden."},
      {"Socket Error # 10013\r\nPermission denied", "Socket Error # 10013\r\nPermission denied."},
      {"Code 7", "Code 7."},
      {"Wirklich?", "Wirklich?."},
      {"Schon da.", "Schon da."},
      {"Komma,", "Komma,"},
      {"Bindestrich-", "Bindestrich-"},
      {"Schrägstrich/", "Schrägstrich/."},
      {"Umlaut ü", "Umlaut ü."},
      {"Zeilenende\n", "Zeilenende\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithFullStop(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

TEST(MessageBoxRecorder, RecordsEveryKindAndAnswersQuestionsInOrder) {
  MessageBoxRecorder recorder;
  // Queued ahead of two plain messages, yet the first question gets it: plain messages take no
  // answer from the queue.
  recorder.QueueAnswer(MessageBoxAnswer::Cancel);
  ShowPlainMessage(nullptr, "Kein Eintrag ausgewählt.");
  ShowPlainMessage(nullptr, "Text", "Eigener Titel");
  EXPECT_FALSE(AskOkCancel(nullptr, "Löschen?", "Einträge löschen"));
  EXPECT_TRUE(AskOkCancel(nullptr, "Nochmal?", "Einträge löschen"));  // queue empty: OK
  ShowErrorMessage(nullptr, "Datei MAC.ini kann nicht erstellt werden");

  const auto& shown = recorder.Shown();
  ASSERT_EQ(shown.size(), 5);
  EXPECT_EQ(shown[0].kind, MessageBoxKind::Plain);
  EXPECT_EQ(shown[0].caption, "Kelvano");
  EXPECT_EQ(shown[0].text, QString::fromUtf8("Kein Eintrag ausgewählt."));
  EXPECT_EQ(shown[1].caption, "Eigener Titel");
  EXPECT_EQ(shown[2].kind, MessageBoxKind::OkCancel);
  EXPECT_EQ(shown[2].answer, MessageBoxAnswer::Cancel);
  EXPECT_EQ(shown[2].caption, QString::fromUtf8("Einträge löschen"));
  EXPECT_EQ(shown[3].answer, MessageBoxAnswer::Ok);
  EXPECT_EQ(shown[4].kind, MessageBoxKind::Error);
  EXPECT_EQ(shown[4].caption, "Kelvano");
  // The recorder sees the text as the box would show it, with the full stop already added.
  EXPECT_EQ(shown[4].text, "Datei MAC.ini kann nicht erstellt werden.");
}

// Without a recorder the boxes are real QMessageBox dialogs: each is looked at
// while it runs and closed by its own button.
TEST(MessageBoxes, RealBoxesCarryTheirIconButtonsAndCaption) {
  struct Seen {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
  };
  // Must be called before the box is opened: opening blocks in the dialog's own event loop, and
  // the zero timer fires inside that loop. `seen` is held by reference and has to outlive the box.
  auto answerWith = [](QMessageBox::StandardButton button, Seen& seen) {
    QTimer::singleShot(0, [button, &seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // Read before the click, which ends the dialog.
      seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
      box->button(button)->click();
    });
  };

  Seen plain, question, cancelled, error;
  answerWith(QMessageBox::Ok, plain);
  ShowPlainMessage(nullptr, "Kein Eintrag <b>ausgewählt</b>");
  EXPECT_EQ(plain.caption, "Kelvano");
  EXPECT_EQ(plain.text, "Kein Eintrag <b>ausgewählt</b>");
  EXPECT_EQ(plain.icon, QMessageBox::NoIcon);
  EXPECT_EQ(plain.buttons, QMessageBox::Ok);

  answerWith(QMessageBox::Ok, question);
  EXPECT_TRUE(AskOkCancel(nullptr, "Wirklich?", "Einträge löschen"));
  EXPECT_EQ(question.caption, QString::fromUtf8("Einträge löschen"));
  EXPECT_EQ(question.icon, QMessageBox::NoIcon);
  EXPECT_EQ(question.buttons, QMessageBox::Ok | QMessageBox::Cancel);

  answerWith(QMessageBox::Cancel, cancelled);
  EXPECT_FALSE(AskOkCancel(nullptr, "Wirklich?", "Einträge löschen"));

  answerWith(QMessageBox::Ok, error);
  ShowErrorMessage(nullptr, "Cannot allocate socket");
  EXPECT_EQ(error.caption, "Kelvano");
  EXPECT_EQ(error.text, "Cannot allocate socket.");
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, QMessageBox::Ok);
}

TEST(RunGuarded, ShowsWhatAHandlerThrowsAndReportsTheFailure) {
  MessageBoxRecorder recorder;
  EXPECT_TRUE(RunGuarded(nullptr, [] {}));
  EXPECT_FALSE(RunGuarded(nullptr, [] { throw KelvanoError("Datei MAC.ini kann nicht geöffnet werden"); }));
  EXPECT_FALSE(RunGuarded(nullptr, [] { throw SocketError(10013); }));
  // An int has no message to show, so the general text checked below stands in for it.
  EXPECT_FALSE(RunGuarded(nullptr, [] { throw 42; }));

  const auto& shown = recorder.Shown();
  ASSERT_EQ(shown.size(), 3);
  for (const auto& box : shown) EXPECT_EQ(box.kind, MessageBoxKind::Error);
  EXPECT_EQ(shown[0].text, QString::fromUtf8("Datei MAC.ini kann nicht geöffnet werden."));
  // Only the start is compared; the wording after the line break is left open.
  EXPECT_TRUE(shown[1].text.startsWith("Socket Error # 10013\r\n")) << shown[1].text.toStdString();
  EXPECT_EQ(shown[2].text, "Unbekannter Fehler.");
}

namespace {
class ThrowingObject : public QObject {
public:
  // Throws for QEvent::User alone; other events keep QObject's handling.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("Zwischenablage kann nicht geöffnet werden");
    return QObject::event(event);
  }
};
}  // namespace

TEST(KelvanoApplication, ShowsAnErrorThatEscapesAnEventHandler) {
  MessageBoxRecorder recorder;
  ThrowingObject object;
  QEvent event(QEvent::User);
  // sendEvent passes through the application object's virtual notify(), which is where the
  // exception has to be caught; the event then counts as not handled. A plain QApplication would
  // let it out to this line.
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
  ASSERT_EQ(recorder.Shown().size(), 1);
  EXPECT_EQ(recorder.Shown()[0].text, "Zwischenablage kann nicht geöffnet werden.");
}
