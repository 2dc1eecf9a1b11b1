// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every message box of the program goes through here.
//
// Three kinds exist: a plain message (no icon, OK), a question (no icon,
// OK and Cancel) and an error (error icon, OK). Boxes are QMessageBox
// dialogs run modally. While a MessageBoxRecorder is alive, no dialog
// appears: each box is recorded and answered from the recorder's queue, so
// window tests never wait on a modal loop.

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// The application title: the caption of every box shown without one of
// its own.
inline constexpr char kApplicationTitle[] = "Kelvano";

enum class MessageBoxKind { Plain, OkCancel, Error };
enum class MessageBoxAnswer { Ok, Cancel };

// Shows `text` with caption `caption` (the application title when empty),
// no icon and an OK button.
void ShowPlainMessage(QWidget* parent, const QString& text, const QString& caption = {});

// The same box, opened without waiting for it: returns at once, and
// `closed` is called from the event loop once the user has closed it. It is
// modal all the same: the rest of the program takes no input meanwhile.
// (A recorder answers it through a queued call.)
void OpenPlainMessage(QWidget* parent, const QString& text, std::function<void()> closed);

// Asks `text` under `caption` with OK and Cancel and no icon. True for OK;
// closing the box any other way counts as Cancel.
bool AskOkCancel(QWidget* parent, const QString& text, const QString& caption);

// Shows an error: error icon, the application title, one OK button, the
// message completed by WithFullStop.
void ShowErrorMessage(QWidget* parent, const QString& message);

// The error box's full stop: "." is appended when the message's last
// character sorts after "." (its UTF-16 code is greater than that of "."),
// so "!" and ")" end a message as they are, while a letter, a digit or "?"
// gets a full stop. An empty message stays empty.
QString WithFullStop(const QString& message);

// What a box showed, as a recorder saw it.
struct ShownMessageBox {
  MessageBoxKind kind = MessageBoxKind::Plain;
  QString caption;
  QString text;
  MessageBoxAnswer answer = MessageBoxAnswer::Ok;
};

// While alive, boxes are recorded instead of shown (one recorder at a time).
class MessageBoxRecorder {
public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // Answers for the coming questions, in order. A question with no queued
  // answer is answered OK; plain and error boxes are always answered OK
  // and take nothing from the queue.
  void QueueAnswer(MessageBoxAnswer answer);

  // Runs at each box, before it is answered, with the box as shown.
  std::function<void(const ShownMessageBox&)> onShow;

  const QList<ShownMessageBox>& Shown() const { return shown_; }
  void ClearShown() { shown_.clear(); }

  // Used by the box functions.
  MessageBoxAnswer Record(MessageBoxKind kind, const QString& caption, const QString& text);

private:
  QList<MessageBoxAnswer> answers_;
  QList<ShownMessageBox> shown_;
};
