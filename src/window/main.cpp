// The entry point: every capability dropped before anything else, --help
// and --version answered, then the application, then the main window (which
// reads the list), then the dialogs, then the event loop until the main
// window closes.
#include "ErrorGuard.h"
#include "MessageBoxes.h"
#include "ImageList1.h"
#include "ProgramArguments.h"
#include "QtTranslations.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "capabilities.h"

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

  TForm1 form1;
  // Another window has this list open: the user has been told, and this
  // program ends before it could change the list.
  if (form1.ListOpenElsewhere()) return 1;
  TForm2 form2(form1.List(), [&form1] { return form1.CurrentLanguage(); }, &form1);
  TFormInfo formInfo(&form1);
  form1.SetAddDialog(&form2);
  form1.SetAboutBox(&formInfo);

  form1.show();
  return app.exec();
}
