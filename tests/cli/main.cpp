// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's tests: Qt Core for the list, a fixed locale so that the
// list's code page is windows-1252 whatever the machine says.
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
