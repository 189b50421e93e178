/*
 * Maps the stored members of Sentence to field numbers 0 to 13 and their names, using member
 * pointers fixed at compile time.
 */
#include "models/sentence.h"

namespace sonavi {

const FieldList<Sentence>& Sentence::fields() {
  // Built on the first call and shared by later ones. Entries must stay in ascending number, so a
  // new field goes after 13.
  static const FieldList<Sentence> list = {
      field<&Sentence::id>(0, "id"),
      field<&Sentence::audioFileId>(1, "audioFileId"),
      field<&Sentence::startTime>(2, "startTime"),
      field<&Sentence::endTime>(3, "endTime"),
      field<&Sentence::englishText>(4, "englishText"),
      field<&Sentence::chineseText>(5, "chineseText"),
      field<&Sentence::inReviewPool>(6, "inReviewPool"),
      field<&Sentence::interval>(7, "interval"),
      field<&Sentence::easeFactor>(8, "easeFactor"),
      field<&Sentence::nextReview>(9, "nextReview"),
      fieldOrNow<&Sentence::updatedAt>(10, "updatedAt"),
      field<&Sentence::isDeleted>(11, "isDeleted"),
      field<&Sentence::groupId>(12, "groupId"),
      fieldWhenPresent<&Sentence::wordTimes>(13, "wordTimes"),
  };
  return list;
}

}  // namespace sonavi
