#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "startup/qt_translations.h"

namespace sonavi {
namespace {

bool hasChinese(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  }
  return false;
}

// Qt's own file dialog and standard buttons speak the program's language.
TEST(QtTranslations, QtsOwnDialogTextsAreInChinese) {
  int argc = 1;
  char name[] = "test_startup";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  EXPECT_EQ(QtTranslations::appLocale().name(), "zh_CN");
  const QStringList installed = QtTranslations::install(*QCoreApplication::instance());
  EXPECT_EQ(installed, (QStringList{"qtbase_zh_CN", "qtdeclarative_zh_CN"}));
  struct Case {
    const char* context;
    const char* source;
  };
  // The non-native file dialog: its buttons (the platform's standard
  // buttons) and its labels.
  const Case cases[] = {
      {"QPlatformTheme", "Open"},
      {"QPlatformTheme", "Cancel"},
      {"FileDialog", "Filter"},
      {"FileDialog", "File name"},
  };
  for (const Case& c : cases) {
    const QString text = QCoreApplication::translate(c.context, c.source);
    EXPECT_TRUE(hasChinese(text)) << c.context << " " << c.source << " → " << text.toStdString();
  }
  // A second call installs nothing more.
  EXPECT_EQ(QtTranslations::install(*QCoreApplication::instance()), installed);
}

}  // namespace
}  // namespace sonavi
