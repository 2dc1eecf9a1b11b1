// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end of a session saves the list. SIGTERM (what a desktop sends its
// programs when the session ends), SIGINT (Ctrl+C in the terminal that
// started the program) and SIGHUP (that terminal closed) end the program as
// the main window's close box does: the list is saved and its lock released.
// A session manager's request to save (commitDataRequest) saves the list
// too; closing asks nothing, so neither does this.
//
// Nobody may be left to answer a box then. A save that fails is told on
// standard error ("kelvano: " and the message the close would show), the
// old file stays as it was, and the program ends with exit status 1 rather
// than stay open for a user who has gone. So does the note a close shows
// after keeping a file not read whole, with exit status 0. Boxes that are
// open at the signal are closed by the end of the event loops they run in.
//
// The signal handler itself only writes the signal's number into a pipe:
// no Qt, nothing that allocates. A QSocketNotifier on the pipe does the rest
// on the event loop. The end comes in several signals more often than in
// one: a closing terminal sends SIGHUP twice (the shell hands one on, the
// kernel sends another when the shell has gone), and a session manager or
// systemd sends SIGTERM and then SIGHUP. So every signal after the first,
// until the program has ended, is the same request: it neither cuts the
// save nor starts another, and so is a session manager's request to save
// that comes meanwhile. A save stuck on a dead network folder is ended by
// SIGKILL, as any program's is.

#include <QObject>
#include <QString>

#include <functional>
#include <iosfwd>
#include <optional>

class QGuiApplication;
class QSocketNotifier;

class EndOfSession : public QObject {
  Q_OBJECT

public:
  // Saves the list as closing the window does; returns the note a close
  // shows (where a file not read whole was kept), if any, and throws when
  // the list could not be saved.
  using Save = std::function<std::optional<QString>()>;

  // Catches the three signals from now on: make it right after the
  // application object, before anything can show a box. A signal that comes
  // before SetSave, while the window opens and reads the list (or shows a
  // box about it), ends the program all the same; SetSave then saves the
  // list at once, as a signal a moment later would. So once the list is
  // held, a signal always saves it, whenever it comes. Notes and errors go
  // to `err`.
  explicit EndOfSession(QGuiApplication& app, std::ostream& err);
  // The signals' default actions again.
  ~EndOfSession() override;
  EndOfSession(const EndOfSession&) = delete;
  EndOfSession& operator=(const EndOfSession&) = delete;

  void SetSave(Save save);

  // True once a signal has asked the program to end: every event loop has
  // been told to end with ExitCode(), and main must not start its own.
  bool Ended() const { return ended_; }
  int ExitCode() const { return exitCode_; }

  // What a session manager's request to save does: the list saved without
  // a box; false (and told on `err`) when it could not be. Once a signal
  // has ended the program, the list was saved for it: the answer is that
  // save's, and nothing is written again.
  bool SaveForSessionManager();

private:
  void OnSignal();
  bool SaveWithoutBoxes();

  std::ostream& err_;
  QSocketNotifier* notifier_ = nullptr;
  Save save_;
  bool ended_ = false;
  bool saving_ = false;
  int exitCode_ = 0;
};
