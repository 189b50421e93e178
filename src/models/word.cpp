#include "models/word.h"

namespace sonavi {

QString Word::toString() const {
  // Whole reals keep their ".0" (2.0, not 2), as the log has always shown them.
  QString ease = QString::number(easeFactor, 'g', 15);
  if (!ease.contains(QLatin1Char('.')) && !ease.contains(QLatin1Char('e')) && !ease.contains(QLatin1Char('n'))) {
    ease += QStringLiteral(".0");
  }
  return QStringLiteral("Word(word: %1, interval: %2, ease: %3)").arg(word).arg(interval).arg(ease);
}

std::shared_ptr<Word> Word::decode(const FieldSet& f) {
  auto r = std::make_shared<Word>();
  r->word = f.text(0);
  r->meaning = f.optText(1);
  r->nextReview = f.time(2);
  r->interval = f.integer(3);
  r->easeFactor = f.real(4);
  r->updatedAt = f.timeOrNow(5);
  r->isDeleted = f.flag(6);
  r->groupId = f.text(7);
  return r;
}

void Word::encode(BinaryWriter& w) const {
  w.writeByte(8);
  w.writeByte(0); w.writeText(word);
  w.writeByte(1); writeOptText(w, meaning);
  w.writeByte(2); w.writeTime(nextReview);
  w.writeByte(3); w.writeInt(interval);
  w.writeByte(4); w.writeReal(easeFactor);
  w.writeByte(5); w.writeTime(updatedAt);
  w.writeByte(6); w.writeBool(isDeleted);
  w.writeByte(7); w.writeText(groupId);
}

}  // namespace sonavi
