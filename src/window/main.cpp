// The entry point: every capability dropped before anything else, then the
// application, then the main window (which reads the list), the first
// refresh with the window shown when it has finished, then the event loop
// until the main window closes. The add dialog and the about box are made
// when they are first opened.
#include "ErrorGuard.h"
#include "ProgramStart.h"
#include "Unit1.h"
#include "capabilities.h"

int main(int argc, char** argv) {
  // Before Qt can load any plugin: see capabilities.h.
  DropAllCapabilities();
  KelvanoApplication app(argc, argv);
  SetUpApplication(app, QStringLiteral(KELVANO_APP_ID));

  TForm1 form1;
  // Another window has this list open: the user has been told, and this
  // program ends before it could change the list.
  if (form1.ListOpenElsewhere()) return 1;
  GiveDialogs(form1);

  form1.ShowAfterFirstRefresh();
  return app.exec();
}
