/*
 * Registers font files with Qt and remembers which families they brought, so that a face and a
 * weight can be turned into a family name Qt knows. The record is two process-wide sets that
 * load() fills and the lookups read, so every lookup before load() reports a missing face.
 */
#include "widgets/frame/design_system/app_fonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QSet>

namespace sonavi {

namespace {

// A static inside a function is built on first use, so it does not depend on the order in which
// globals are initialised.
QSet<QString>& loadedFamilies() {
  static QSet<QString> families;
  return families;
}

// Keyed by path, so a repeated load() counts a known file without registering it again.
QSet<QString>& loadedFiles() {
  static QSet<QString> files;
  return files;
}

QString baseName(TypeFace face) {
  return face == TypeFace::Fredoka ? QStringLiteral("Fredoka") : QStringLiteral("Nunito");
}

// The weight families the web fonts register beside the regular/bold one.
QString weightSuffix(int weight) {
  if (weight >= 250 && weight < 350) return QStringLiteral(" Light");
  if (weight >= 450 && weight < 550) return QStringLiteral(" Medium");
  if (weight >= 550 && weight < 650) return QStringLiteral(" SemiBold");
  if (weight >= 750 && weight < 850) return QStringLiteral(" ExtraBold");
  return {};
}

}  // namespace

QStringList AppFonts::searchDirs() {
  QStringList dirs;
  // applicationDirPath() needs an application object; without one this folder is left out.
  if (QCoreApplication::instance()) dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/fonts");
#ifdef SONAVI_FONTS_DIR
  dirs << QStringLiteral(SONAVI_FONTS_DIR);
#endif
  return dirs;
}

int AppFonts::load(const QStringList& dirs) {
  int loaded = 0;
  for (const QString& dirPath : dirs) {
    const QDir dir(dirPath);
    const QStringList files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff")},
                                            QDir::Files, QDir::Name);
    if (files.isEmpty()) continue;
    for (const QString& name : files) {
      const QString path = dir.filePath(name);
      if (loadedFiles().contains(path)) {
        ++loaded;
        continue;
      }
      const int id = QFontDatabase::addApplicationFont(path);
      // A failed file is not recorded, so the next load() tries it again.
      if (id < 0) {
        qDebug().noquote() << "[AppFonts] could not load" << path;
        continue;
      }
      loadedFiles().insert(path);
      for (const QString& family : QFontDatabase::applicationFontFamilies(id)) loadedFamilies().insert(family);
      ++loaded;
    }
    break;
  }
  if (loaded == 0) qDebug().noquote() << "[AppFonts] no font files found; using the default face";
  return loaded;
}

// For weight 600, Nunito gives "Nunito SemiBold" if that family was registered, else "Nunito".
// Weights 400 and 700 have no suffix and use the base family, which must be loaded in every case.
QString AppFonts::familyFor(TypeFace face, int weight) {
  const QString base = baseName(face);
  if (!loadedFamilies().contains(base)) return {};
  const QString weighted = base + weightSuffix(weight);
  if (weighted != base && loadedFamilies().contains(weighted)) return weighted;
  return base;
}

bool AppFonts::hasFace(TypeFace face) { return loadedFamilies().contains(baseName(face)); }

bool AppFonts::hasIconFaces() {
  return loadedFamilies().contains(iconFamily(true)) && loadedFamilies().contains(iconFamily(false));
}

QString AppFonts::iconFamily(bool filled) {
  return filled ? QStringLiteral("Material Icons") : QStringLiteral("Material Icons Outlined");
}

// Clears only these records; the fonts stay registered with QFontDatabase.
void AppFonts::resetForTest() {
  loadedFamilies().clear();
  loadedFiles().clear();
}

}  // namespace sonavi
