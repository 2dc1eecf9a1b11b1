// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ErrorGuard.h"

#include "list/texts/runtime_errors.h"
#include "window/MessageBoxes.h"

QString CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    // Nothing in the program throws anything else; should a library do so,
    // the user still learns that the step failed.
    return QString::fromUtf8(kMsgUnknownError);
  }
}

void ShowCurrentException(QWidget* parent) { ShowErrorMessage(parent, CurrentExceptionMessage()); }

KelvanoApplication::KelvanoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KelvanoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException(activeWindow());
    return false;
  }
}
