/*
 * Checks that the tests' application runs on Qt's offscreen platform, which needs no display.
 */
#include <QApplication>

#include <gtest/gtest.h>

TEST(UiSmoke, ApplicationRunsOffscreen) {
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}
