#include "models/sentence.h"

namespace sonavi {

std::shared_ptr<Sentence> Sentence::decode(const FieldSet& f) {
  auto r = std::make_shared<Sentence>();
  r->id = f.text(0);
  r->audioFileId = f.text(1);
  r->startTime = f.real(2);
  r->endTime = f.real(3);
  r->englishText = f.text(4);
  r->chineseText = f.text(5);
  r->inReviewPool = f.flag(6);
  r->interval = f.integer(7);
  r->easeFactor = f.real(8);
  r->nextReview = f.optTime(9);
  r->updatedAt = f.timeOrNow(10);
  r->isDeleted = f.flag(11);
  r->groupId = f.text(12);
  return r;
}

void Sentence::encode(BinaryWriter& w) const {
  w.writeByte(13);
  w.writeByte(0); w.writeText(id);
  w.writeByte(1); w.writeText(audioFileId);
  w.writeByte(2); w.writeReal(startTime);
  w.writeByte(3); w.writeReal(endTime);
  w.writeByte(4); w.writeText(englishText);
  w.writeByte(5); w.writeText(chineseText);
  w.writeByte(6); w.writeBool(inReviewPool);
  w.writeByte(7); w.writeInt(interval);
  w.writeByte(8); w.writeReal(easeFactor);
  w.writeByte(9); writeOptTime(w, nextReview);
  w.writeByte(10); w.writeTime(updatedAt);
  w.writeByte(11); w.writeBool(isDeleted);
  w.writeByte(12); w.writeText(groupId);
}

}  // namespace sonavi
