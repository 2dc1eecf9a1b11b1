#include "ErrorGuard.h"

#include "MessageBoxes.h"
#include "runtime_errors.h"

void ShowCurrentException(QWidget* parent) {
  QString message;
  try {
    throw;
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  } catch (...) {
    // Nothing in the program throws anything else; should a library do so,
    // the user still learns that the step failed.
    message = QString::fromUtf8(kMsgUnknownError);
  }
  ShowErrorMessage(parent, message);
}

KelvanoApplication::KelvanoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KelvanoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException(activeWindow());
    return false;
  }
}
