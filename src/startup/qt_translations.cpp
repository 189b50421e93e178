#include "startup/qt_translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace sonavi {

namespace {

// The widgets' and the Qt Quick dialogs' texts.
const char* const kCatalogues[] = {"qtbase", "qtdeclarative"};

// Texts of Qt's own file dialog (the one used where the desktop has none)
// that Qt 6.4's Chinese catalogues leave in English: its two labels.
class FileDialogLabels : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (qstrcmp(context, "FileDialog") != 0 || !sourceText) return {};
    if (qstrcmp(sourceText, "File name") == 0) return QStringLiteral("文件名");
    if (qstrcmp(sourceText, "Filter") == 0) return QStringLiteral("文件类型");
    return {};
  }
};

}  // namespace

QLocale QtTranslations::appLocale() {
  return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QStringList QtTranslations::install(QCoreApplication& app, const QLocale& locale) {
  static QStringList installed;
  static bool done = false;
  if (done) return installed;
  done = true;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalogue : kCatalogues) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
      qDebug().noquote() << QStringLiteral("[QtTranslations] %1 for %2 not found in %3")
                                .arg(QString::fromLatin1(catalogue), locale.name(), folder);
      delete translator;
      continue;
    }
    QCoreApplication::installTranslator(translator);
    installed << QString::fromLatin1(catalogue) + QLatin1Char('_') + locale.name();
  }
  if (locale.language() == QLocale::Chinese) {
    // Installed last, so asked first; it knows only the two labels.
    QCoreApplication::installTranslator(new FileDialogLabels(&app));
  }
  return installed;
}

}  // namespace sonavi
