// The entry point: every capability dropped before anything else, --help
// and --version answered, then the application and the end of a session's
// handling, then the main window (which reads the list), then the dialogs,
// then the event loop until the main window closes or the session ends.
#include "EndOfSession.h"
#include "ErrorGuard.h"
#include "MessageBoxes.h"
#include "ImageList1.h"
#include "ProgramArguments.h"
#include "QtTranslations.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "capabilities.h"

#include <iostream>

int main(int argc, char** argv) {
  // Before Qt can load any plugin: see capabilities.h.
  DropAllCapabilities();
  // Answered before there is an application: no window, no list, no lock.
  if (const auto answered = AnswerInformationArguments(argc, argv)) return *answered;
  KelvanoApplication app(argc, argv);
  // The title every box without a caption of its own shows. It is the
  // application name rather than its display name: on X11 Qt appends the
  // display name to every window caption, and the main window's caption is
  // the program's name and version alone.
  app.setApplicationName(QString::fromUtf8(kApplicationTitle));
  app.setWindowIcon(ProgramIcon());
  // Lets the desktop match the window to its menu entry and icon.
  app.setDesktopFileName(QStringLiteral(KELVANO_APP_ID));
  InstallQtTranslations(app, QLocale::system());
  // From here on the end of a session ends the program, after saving the
  // list once the window holds it.
  EndOfSession session(app, std::cerr);

  TForm1 form1;
  if (session.Ended()) return session.ExitCode();
  // Another window has this list open: the user has been told, and this
  // program ends before it could change the list.
  if (form1.ListOpenElsewhere()) return 1;
  session.SetSave([&form1] { return form1.SaveList(); });
  TForm2 form2(form1.List(), [&form1] { return form1.CurrentLanguage(); }, &form1);
  TFormInfo formInfo(&form1);
  form1.SetAddDialog(&form2);
  form1.SetAboutBox(&formInfo);

  form1.show();
  // The first refresh runs inside show(), and a signal may have ended the
  // program meanwhile.
  if (session.Ended()) return session.ExitCode();
  return app.exec();
}
