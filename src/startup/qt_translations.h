#pragma once

#include <QLocale>
#include <QStringList>

class QCoreApplication;

namespace sonavi {

// Qt's own texts (the file dialog's buttons and labels, standard buttons) in
// the program's language, from the catalogues Qt installs with its
// translations (Debian: qt6-translations-l10n).
class QtTranslations {
 public:
  // The language of every text the program shows: simplified Chinese.
  static QLocale appLocale();
  // Installs Qt's catalogues for `locale` on the application, once per
  // process (later calls change nothing). Gives the catalogues installed;
  // a catalogue that is not found is logged and left out.
  static QStringList install(QCoreApplication& app, const QLocale& locale = appLocale());
};

}  // namespace sonavi
