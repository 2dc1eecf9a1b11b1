// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ProgramStart.h"

#include "window/ImageList1.h"
#include "window/MessageBoxes.h"
#include "window/QtTranslations.h"
#include "window/Unit1.h"
#include "window/Unit2.h"
#include "window/Unit3.h"

#include <QApplication>
#include <QLocale>

void SetUpApplication(QApplication& app, const QString& desktopFileName) {
  // The application name rather than its display name: on X11 Qt appends
  // the display name to every window caption, and the main window's caption
  // is the program's name and version alone.
  app.setApplicationName(QString::fromUtf8(kApplicationTitle));
  app.setWindowIcon(ProgramIcon());
  // Lets the desktop match the window to its menu entry and icon.
  app.setDesktopFileName(desktopFileName);
  InstallQtTranslations(app, QLocale::system());
}

void GiveDialogs(TForm1& form) {
  form.SetAddDialog([&form] { return new TForm2(form.List(), [&form] { return form.CurrentLanguage(); }, &form); });
  form.SetAboutBox([&form] { return new TFormInfo(&form); });
}
