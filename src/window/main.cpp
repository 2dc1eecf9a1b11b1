// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point: every capability dropped before anything else, the
// command line read (--help, --version and a refusal answered there), then
// the application and the end of a session's
// handling, then the main window (which reads the list), the first refresh
// with the window shown when it has finished, then the event loop until the
// main window closes or the session ends. The add dialog and the about box
// are made when they are first opened.
#include "net/base/capabilities.h"
#include "window/EndOfSession.h"
#include "window/ErrorGuard.h"
#include "window/ProgramArguments.h"
#include "window/ProgramStart.h"
#include "window/Unit1.h"

#include <QFile>

#include <iostream>

int main(int argc, char** argv) {
  // Before Qt can load any plugin: see capabilities.h.
  DropAllCapabilities();
  // Answered before there is an application: no window, no list, no lock.
  std::optional<std::string> listPath;
  if (const auto answered = AnswerProgramArguments(argc, argv, listPath)) return *answered;
  KelvanoApplication app(argc, argv);
  SetUpApplication(app, QStringLiteral(KELVANO_APP_ID));
  // From here on the end of a session ends the program, after saving the
  // list once the window holds it.
  EndOfSession session(app, std::cerr);

  // A file name is bytes: decoded as Qt encodes names for the file system.
  TForm1 form1(listPath ? QFile::decodeName(QByteArray::fromStdString(*listPath)) : DefaultListFile());
  // Another window has this list open: the user has been told, and this
  // program ends before it could change the list.
  if (form1.ListOpenElsewhere()) return session.Ended() ? session.ExitCode() : 1;
  // Saves at once if the session ended while the list was being opened.
  session.SetSave([&form1] { return form1.SaveList(); });
  if (session.Ended()) return session.ExitCode();
  GiveDialogs(form1);

  form1.ShowAfterFirstRefresh();
  // The first refresh runs on in the event loop; only a box shown already
  // (a refresh that could not start) may have let a signal end the program.
  if (session.Ended()) return session.ExitCode();
  return app.exec();
}
