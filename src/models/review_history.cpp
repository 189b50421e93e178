#include "models/review_history.h"

namespace sonavi {

QString reviewRatingName(ReviewRating r) {
  switch (r) {
    case ReviewRating::again: return QStringLiteral("again");
    case ReviewRating::hard: return QStringLiteral("hard");
    case ReviewRating::good: return QStringLiteral("good");
    case ReviewRating::easy: return QStringLiteral("easy");
  }
  return QStringLiteral("again");
}

std::shared_ptr<ReviewHistory> ReviewHistory::decode(const FieldSet& f) {
  auto r = std::make_shared<ReviewHistory>();
  r->id = f.text(0);
  r->itemType = f.text(1);
  r->itemId = f.text(2);
  r->rating = f.text(3);
  r->reviewedAt = f.time(4);
  r->intervalBefore = f.integer(5);
  r->intervalAfter = f.integer(6);
  r->easeFactorBefore = f.real(7);
  r->easeFactorAfter = f.real(8);
  r->updatedAt = f.timeOrNow(9);
  r->isDeleted = f.flag(10);
  r->groupId = f.text(11);
  return r;
}

void ReviewHistory::encode(BinaryWriter& w) const {
  w.writeByte(12);
  w.writeByte(0); w.writeText(id);
  w.writeByte(1); w.writeText(itemType);
  w.writeByte(2); w.writeText(itemId);
  w.writeByte(3); w.writeText(rating);
  w.writeByte(4); w.writeTime(reviewedAt);
  w.writeByte(5); w.writeInt(intervalBefore);
  w.writeByte(6); w.writeInt(intervalAfter);
  w.writeByte(7); w.writeReal(easeFactorBefore);
  w.writeByte(8); w.writeReal(easeFactorAfter);
  w.writeByte(9); w.writeTime(updatedAt);
  w.writeByte(10); w.writeBool(isDeleted);
  w.writeByte(11); w.writeText(groupId);
}

}  // namespace sonavi
