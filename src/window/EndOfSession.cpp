// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/EndOfSession.h"

#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe the handler writes to; the one thing it shares with the program.
int signalPipe[2] = {-1, -1};

// Async-signal-safe only: write(2). Every signal, the first or a later one,
// is only noted: a full pipe (signals by the thousand) loses nothing, as
// one byte in it is as good as many.
extern "C" void OnEndSignal(int number) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // One handler at a time: the three end signals wait for each other.
  sigemptyset(&action.sa_mask);
  for (const int number : kEndSignals) sigaddset(&action.sa_mask, number);
  // The program's own calls (reads of the list, the event loop's poll) go
  // on after the handler rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int number : kEndSignals) sigaction(number, &action, nullptr);
}

}  // namespace

EndOfSession::EndOfSession(QGuiApplication& app, std::ostream& err) : err_(err) {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without the pipe the signals keep their default action, as before.
    err_ << "kelvano: " << std::strerror(errno) << "; the end of a session will not save the list" << std::endl;
    return;
  }
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &EndOfSession::OnSignal);
  SetHandlers(OnEndSignal);
#if QT_CONFIG(sessionmanager)
  connect(&app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SaveForSessionManager(); });
#endif
}

EndOfSession::~EndOfSession() {
  if (!notifier_) return;
  SetHandlers(SIG_DFL);
  close(signalPipe[0]);
  close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void EndOfSession::SetSave(Save save) {
  save_ = std::move(save);
  if (ended_ && !SaveWithoutBoxes()) exitCode_ = 1;
}

bool EndOfSession::SaveForSessionManager() {
  // The signal's save, done or under way, answers for this request too.
  if (ended_ || saving_) return exitCode_ == 0;
  return !save_ || SaveWithoutBoxes();
}

void EndOfSession::OnSignal() {
  unsigned char numbers[16];
  while (read(signalPipe[0], numbers, sizeof numbers) > 0) {}
  if (ended_) return;
  // Ended before the save: whatever runs during it (a box the save would
  // never show, a session manager's request) sees the program ending.
  ended_ = true;
  const bool saved = !save_ || SaveWithoutBoxes();
  exitCode_ = saved ? 0 : 1;
  // Ends every event loop running now, the main one and those of open
  // boxes; a box asked for later returns at once. main() checks Ended()
  // for the case that its own loop has not started yet.
  QCoreApplication::exit(exitCode_);
}

bool EndOfSession::SaveWithoutBoxes() {
  saving_ = true;
  const auto done = qScopeGuard([this] { saving_ = false; });
  try {
    if (const auto note = save_()) err_ << "kelvano: " << note->toStdString() << std::endl;
    return true;
  } catch (...) {
    // What the close's error box would say.
    err_ << "kelvano: " << WithFullStop(CurrentExceptionMessage()).toStdString() << std::endl;
  }
  return false;
}
