// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (the buttons of message boxes and dialogs: "Abbrechen"
// instead of "Cancel") in the language of the user's desktop, from the
// qtbase_*.qm files Qt installs (Debian: qt6-translations-l10n). This follows
// the platform as native message boxes do; the program's own language menu
// does not change it.

#include <QLocale>

class QCoreApplication;
class QTranslator;

// Installs the translator for `locale` (normally QLocale::system()) into
// `app`, which owns it, and returns it; nullptr, with nothing installed, when
// Qt has no translation file for any of the locale's languages.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale);
