// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own button texts follow the desktop's language once its translation
// is installed, whatever language the program's menu shows.
#include "window/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

struct Row {
  const char* locale;
  bool translated;  // Qt ships a translation for it
  const char* cancel;
  const char* ok;
};

QString ButtonText(QMessageBox::StandardButton which) {
  QMessageBox box(QMessageBox::NoIcon, "Kelvano", "?", QMessageBox::Ok | QMessageBox::Cancel);
  return box.button(which)->text();
}

TEST(QtTranslations, MessageBoxButtonsSpeakTheDesktopsLanguage) {
  const Row rows[] = {
      {"de_DE", true, "Abbrechen", "OK"},
      {"pl_PL", true, "Anuluj", "OK"},
      {"C", false, "Cancel", "OK"},
  };
  for (const Row& row : rows) {
    QTranslator* installed = InstallQtTranslations(*qApp, QLocale(QString::fromLatin1(row.locale)));
    EXPECT_EQ(installed != nullptr, row.translated) << row.locale;
    EXPECT_EQ(ButtonText(QMessageBox::Cancel), QString::fromUtf8(row.cancel)) << row.locale;
    EXPECT_EQ(ButtonText(QMessageBox::Ok), QString::fromUtf8(row.ok)) << row.locale;
    if (installed) {
      QCoreApplication::removeTranslator(installed);
      delete installed;
    }
    EXPECT_EQ(ButtonText(QMessageBox::Cancel), "Cancel") << "removed again after " << row.locale;
  }
}

}  // namespace
