// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's start between dropping its capabilities and the event loop,
// in the order main.cpp runs it; bench_startup runs the same to measure it.

class QApplication;
class QString;
class TForm1;

// The application's title (every box without a caption of its own shows
// it), its icon, the desktop entry it belongs to, and Qt's own texts in the
// desktop's language.
void SetUpApplication(QApplication& app, const QString& desktopFileName);

// The dialogs the main window's menus open, the add dialog and the about
// box: each made the first time it is opened.
void GiveDialogs(TForm1& form);
