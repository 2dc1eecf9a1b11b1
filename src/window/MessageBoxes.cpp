// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/MessageBoxes.h"

#include "net/base/errors.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace {

// Puts up modal boxes, or hands them to a recorder while one is registered here. The functions
// that show a box settle its caption and text first and look at this pointer afterwards, so a
// recorder gets the same strings a user would see. Without a recorder, Run blocks until the box is
// closed, while OpenPlainMessage returns at once and reports through its callback.
MessageBoxRecorder* activeRecorder = nullptr;

QString CaptionOrTitle(const QString& caption) {
  return caption.isEmpty() ? QString::fromUtf8(kApplicationTitle) : caption;
}

// One modal QMessageBox; returns the button that closed it.
QMessageBox::StandardButton Run(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);  // list texts may hold "<" and "&"
  box.setDefaultButton(QMessageBox::Ok);
  // Escape then gives Cancel. With OK alone, Qt takes that single button as the escape button by
  // itself.
  if (buttons.testFlag(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void ShowPlainMessage(QWidget* parent, const QString& text, const QString& caption) {
  const QString shownCaption = CaptionOrTitle(caption);
  if (activeRecorder) {
    activeRecorder->Record(MessageBoxKind::Plain, shownCaption, text);
    return;
  }
  Run(parent, QMessageBox::NoIcon, shownCaption, text, QMessageBox::Ok);
}

void OpenPlainMessage(QWidget* parent, const QString& text, std::function<void()> closed) {
  const QString caption = CaptionOrTitle({});
  if (activeRecorder) {
    activeRecorder->Record(MessageBoxKind::Plain, caption, text);
    // Queued, so that the callback runs after this function has returned, as it does with a real
    // box.
    QMetaObject::invokeMethod(qApp, std::move(closed), Qt::QueuedConnection);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(QMessageBox::Ok);
  // The box outlives this call and nobody keeps its pointer, so it has to delete itself.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Needed because show(), unlike exec(), does not make a dialog modal; it must be set before the
  // box is shown.
  box->setWindowModality(Qt::ApplicationModal);
  QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
  box->show();
}

bool AskOkCancel(QWidget* parent, const QString& text, const QString& caption) {
  const QString shownCaption = CaptionOrTitle(caption);
  if (activeRecorder)
    return activeRecorder->Record(MessageBoxKind::OkCancel, shownCaption, text) == MessageBoxAnswer::Ok;
  return Run(parent, QMessageBox::NoIcon, shownCaption, text, QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

void ShowErrorMessage(QWidget* parent, const QString& message) {
  const QString text = WithFullStop(message);
  const QString caption = QString::fromUtf8(kApplicationTitle);
  if (activeRecorder) {
    activeRecorder->Record(MessageBoxKind::Error, caption, text);
    return;
  }
  Run(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

QString WithFullStop(const QString& message) {
  // The std::string argument selects the other overload, so this is no recursion.
  return QString::fromStdString(WithFullStop(message.toStdString()));
}

MessageBoxRecorder::MessageBoxRecorder() { activeRecorder = this; }

MessageBoxRecorder::~MessageBoxRecorder() {
  // A recorder that a later one has replaced must not unregister its successor.
  if (activeRecorder == this) activeRecorder = nullptr;
}

void MessageBoxRecorder::QueueAnswer(MessageBoxAnswer answer) { answers_.append(answer); }

MessageBoxAnswer MessageBoxRecorder::Record(MessageBoxKind kind, const QString& caption, const QString& text) {
  MessageBoxAnswer answer = MessageBoxAnswer::Ok;
  // With Cancel queued, an error box still gets Ok and the Cancel waits for the next question.
  if (kind == MessageBoxKind::OkCancel && !answers_.isEmpty()) answer = answers_.takeFirst();
  const ShownMessageBox box{kind, caption, text, answer};
  shown_.append(box);
  // The box is already in shown_ and its answer fixed: an answer queued from inside onShow serves
  // the next question, not this one.
  if (onShow) onShow(box);
  return answer;
}
