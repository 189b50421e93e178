#pragma once

#include "models/record_adapter.h"

namespace sonavi {

enum class ReviewRating { again, hard, good, easy };
QString reviewRatingName(ReviewRating r);

// One review event of a word or a sentence.
struct ReviewHistory : StoredObject {
  static constexpr std::uint8_t kTypeId = 6;
  static constexpr const char* kTypeName = "ReviewHistory";
  std::uint8_t typeId() const override { return kTypeId; }
  void shareKey(const QString& key) override {
    if (id == key) id = key;
  }

  QString id;
  QString itemType;  // "word" or "sentence"
  QString itemId;
  QString rating;    // "again", "hard", "good" or "easy"
  DateTime reviewedAt;
  std::int64_t intervalBefore = 0;
  std::int64_t intervalAfter = 0;
  double easeFactorBefore = 0;
  double easeFactorAfter = 0;
  DateTime updatedAt = AppDateUtils::stampNow();
  bool isDeleted = false;
  QString groupId;

  // Its stored fields in ascending field number: how it is encoded and
  // decoded, and the names the maintenance tool shows.
  static const FieldList<ReviewHistory>& fields();
};

}  // namespace sonavi
