#include <gtest/gtest.h>

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

#include "support/page_name_guard.h"

Q_IMPORT_QML_PLUGIN(SonaviPlugin)

int main(int argc, char** argv) {
  // The window tests run without a display unless told otherwise.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // With widgets, as the program runs: the file dialog is QFileDialog.
  QApplication app(argc, argv);
  sonavi::test::PageNameGuard::install();
  return RUN_ALL_TESTS();
}
