#pragma once

#include "models/record_adapter.h"

namespace sonavi {

// One vocabulary word in the review pool; the word text is its key.
struct Word : StoredObject {
  static constexpr std::uint8_t kTypeId = 3;
  static constexpr const char* kTypeName = "Word";
  std::uint8_t typeId() const override { return kTypeId; }
  void shareKey(const QString& key) override {
    if (word == key) word = key;
  }

  QString word;
  std::optional<QString> meaning;
  DateTime nextReview;
  std::int64_t interval = 0;
  double easeFactor = 2.5;
  DateTime updatedAt = AppDateUtils::stampNow();
  bool isDeleted = false;
  QString groupId;

  // "Word(word: run, interval: 0, ease: 2.5)" for the debug log.
  QString toString() const;

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<Word>& fields();
};

}  // namespace sonavi
