#pragma once

#include <QString>
#include <QStringList>

#include "utils/app_text_styles.h"

namespace sonavi {

// The application's typefaces: Fredoka, Nunito and the two Material icon
// faces, read at start from a fonts folder (fetched at set-up, never
// committed). A face that is missing falls back to the default face.
class AppFonts {
 public:
  // Folders searched for font files, first hit wins: <app dir>/fonts, then
  // the folder set-up fills in the source tree.
  static QStringList searchDirs();
  // Loads every .ttf, .otf and .woff file of the first folder that has any.
  // Returns the number of files loaded. Safe to call more than once.
  static int load(const QStringList& dirs = searchDirs());

  // The family to ask for to get `face` at `weight`: the face's own weight
  // family where the font registers one ("Nunito SemiBold"), the face itself,
  // or an empty string (the default face) when the face is not loaded.
  static QString familyFor(TypeFace face, int weight);
  static bool hasFace(TypeFace face);
  static bool hasIconFaces();
  static QString iconFamily(bool filled);

  // Forgets what was loaded (tests of the fallback).
  static void resetForTest();
};

}  // namespace sonavi
