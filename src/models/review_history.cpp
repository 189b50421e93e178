/*
 * Supplies the text form of a rating and the table that ties each stored member of a review event
 * to a field number and a name. A record keeps its rating as text, not as the enumerator.
 */
#include "models/review_history.h"

namespace sonavi {

QString reviewRatingName(ReviewRating r) {
  switch (r) {
    case ReviewRating::again: return QStringLiteral("again");
    case ReviewRating::hard: return QStringLiteral("hard");
    case ReviewRating::good: return QStringLiteral("good");
    case ReviewRating::easy: return QStringLiteral("easy");
  }
  // Reached only by a value outside the four enumerators, such as one cast from the integer 7; it
  // reads as "again".
  return QStringLiteral("again");
}

const FieldList<ReviewHistory>& ReviewHistory::fields() {
  // Built on the first call and shared by every later one, so callers may keep the reference.
  static const FieldList<ReviewHistory> list = {
      field<&ReviewHistory::id>(0, "id"),
      field<&ReviewHistory::itemType>(1, "itemType"),
      field<&ReviewHistory::itemId>(2, "itemId"),
      field<&ReviewHistory::rating>(3, "rating"),
      field<&ReviewHistory::reviewedAt>(4, "reviewedAt"),
      field<&ReviewHistory::intervalBefore>(5, "intervalBefore"),
      field<&ReviewHistory::intervalAfter>(6, "intervalAfter"),
      field<&ReviewHistory::easeFactorBefore>(7, "easeFactorBefore"),
      field<&ReviewHistory::easeFactorAfter>(8, "easeFactorAfter"),
      fieldOrNow<&ReviewHistory::updatedAt>(9, "updatedAt"),
      field<&ReviewHistory::isDeleted>(10, "isDeleted"),
      field<&ReviewHistory::groupId>(11, "groupId"),
  };
  return list;
}

}  // namespace sonavi
