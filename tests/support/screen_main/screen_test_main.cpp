/*
 * Runs the registered tests inside one Qt GUI application, offscreen by default.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "support/page_name_guard.h"

int main(int argc, char** argv) {
  // Must precede the QGuiApplication constructor, which reads this variable to choose its platform
  // plugin.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  sonavi::test::PageNameGuard::install();
  return RUN_ALL_TESTS();
}
