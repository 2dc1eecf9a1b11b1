// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The boundary of every handler: an error that a handler does not catch
// itself is shown in the error box and the program goes on with the next
// event, the window left as the failing step left it.
//
// Qt does not let exceptions cross its event loop, so each handler is wrapped
// by RunGuarded; KelvanoApplication::notify catches what slips past anyway.

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The message of the exception being handled (call only from a catch
// block), as the error box shows it before its full stop: the program's
// errors carry UTF-8 messages.
QString CurrentExceptionMessage();

// Shows the error box for the exception being handled (call only from a
// catch block).
void ShowCurrentException(QWidget* parent);

// Runs `handler`; any exception ends up in the error box. Returns false when
// the handler failed.
template <typename Handler>
bool RunGuarded(QWidget* parent, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
    return true;
  } catch (...) {
    ShowCurrentException(parent);
    return false;
  }
}

// The application object: the last safety net for exceptions thrown from an
// event handler outside RunGuarded.
class KelvanoApplication : public QApplication {
public:
  KelvanoApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
