#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace sonavi {

// What an exported deck holds, in the terms of the flashcard program's
// collection: note types (fields and one card template each), notes and the
// media files their fields name ("[sound:clip.mp3]").
struct AnkiNoteType {
  std::int64_t id = 0;  // kept the same from export to export, so a second import updates
  QString name;
  QStringList fields;
  QString questionFormat;
  QString answerFormat;
  QString css;
};

struct AnkiNote {
  std::size_t noteType = 0;  // index into AnkiPackage::noteTypes
  QString guid;              // stable per learning item, so a second import updates the note
  QStringList fields;        // HTML, one per field of its note type
  QStringList tags;
};

struct AnkiMediaFile {
  QString name;  // the name the fields use, plain ASCII
  QString path;  // the file on disk
};

struct AnkiPackage {
  QString deckName;
  std::vector<AnkiNoteType> noteTypes;
  std::vector<AnkiNote> notes;
  std::vector<AnkiMediaFile> media;
};

// Writes `package` as a deck package at `outPath`: a collection database in
// the program's schema 11 (notes, one new card per note, the deck and the
// note types) and the media map, zipped. The collection is built in
// `workDirectory`, which must exist. Throws AppException in Chinese.
void writeAnkiPackage(const AnkiPackage& package, const QString& workDirectory, const QString& outPath);

// Text as a field's HTML: escaped, line breaks as <br>.
QString ankiFieldText(const QString& text);

}  // namespace sonavi
