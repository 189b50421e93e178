#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "models/ecdict_entry.h"

namespace sonavi {

// What the dictionary card shows for one entry, block by block; an empty
// text or list (or 0) means the block is left out. DictionaryCard.qml binds
// these keys:
//   word, phonetic ("/…/" or ""), translation, forms (list of "label: form"),
//   definition, tags, collins (0..5), oxford (bool), frequency.
// Translation and definition have every backslash-n pair turned into a line break.
class DictionaryCardModel {
 public:
  static QVariantMap blocks(const EcdictEntry& entry);
  // The entry a word's stored meaning holds, or none when the meaning is
  // absent, plain text or damaged JSON.
  static std::optional<EcdictEntry> entryFromMeaning(const std::optional<QString>& meaning);
  // "a\nb" written as the two characters backslash and n becomes a real line break.
  static QString withLineBreaks(const QString& text);
};

}  // namespace sonavi
