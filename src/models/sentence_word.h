#pragma once

#include "models/record_adapter.h"

namespace sonavi {

// A word captured from a sentence; stored under sentenceId + "_" + word.
struct SentenceWord : StoredObject {
  static constexpr std::uint8_t kTypeId = 4;
  static constexpr const char* kTypeName = "SentenceWord";
  std::uint8_t typeId() const override { return kTypeId; }

  QString sentenceId;
  QString word;
  DateTime addedAt;

  QString storageKey() const { return sentenceId + QLatin1Char('_') + word; }

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<SentenceWord>& fields();
};

}  // namespace sonavi
