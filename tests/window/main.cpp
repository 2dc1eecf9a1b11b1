// SPDX-License-Identifier: GPL-3.0-or-later
// Window tests run under the offscreen platform with a German locale, in the
// program's own application object (so the last-chance error net is there).
#include "window/ErrorGuard.h"
#include "window/MessageBoxes.h"
#include "window_process.h"

#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  KelvanoApplication app(argc, argv);
  app.setApplicationName(QString::fromUtf8(kApplicationTitle));
  if (argc == 2 && qstrcmp(argv[1], kWindowProcessArgument) == 0) return RunWindowProcess();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
