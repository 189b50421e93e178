#pragma once

#include "models/record_adapter.h"

namespace sonavi {

// One timed sentence of an audio file; also a review item.
struct Sentence : StoredObject {
  static constexpr std::uint8_t kTypeId = 2;
  static constexpr const char* kTypeName = "Sentence";
  std::uint8_t typeId() const override { return kTypeId; }
  void shareKey(const QString& key) override {
    if (id == key) id = key;
  }

  QString id;
  QString audioFileId;
  double startTime = 0;  // milliseconds
  double endTime = 0;    // milliseconds
  QString englishText;
  QString chineseText;
  bool inReviewPool = false;
  std::int64_t interval = 1;
  double easeFactor = 2.5;
  std::optional<DateTime> nextReview;
  DateTime updatedAt = AppDateUtils::stampNow();
  bool isDeleted = false;
  QString groupId = QStringLiteral("default");
  // The recognised words with their times, as JSON: [{"text", "startTime", "endTime"}] with times
  // in milliseconds; absent for a sentence that did not come from recognition with word times.
  std::optional<QString> wordTimes;

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<Sentence>& fields();
};

}  // namespace sonavi
