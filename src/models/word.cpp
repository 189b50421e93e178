/*
 * Formats a vocabulary word for the log and lists its stored members by field number, 0 to 7.
 */
#include "models/word.h"

namespace sonavi {

QString Word::toString() const {
  // Whole reals keep their ".0" (2.0, not 2), as the log has always shown them.
  QString ease = QString::number(easeFactor, 'g', 15);
  // The 'n' catches "nan" and "inf"; like an exponent form such as 1e+20, they take no suffix.
  if (!ease.contains(QLatin1Char('.')) && !ease.contains(QLatin1Char('e')) && !ease.contains(QLatin1Char('n'))) {
    ease += QStringLiteral(".0");
  }
  // All three texts go in with one arg() call, so a word that itself contains "%2" is not filled
  // in again.
  return QStringLiteral("Word(word: %1, interval: %2, ease: %3)").arg(word, QString::number(interval), ease);
}

const FieldList<Word>& Word::fields() {
  static const FieldList<Word> list = {
      field<&Word::word>(0, "word"),
      field<&Word::meaning>(1, "meaning"),
      field<&Word::nextReview>(2, "nextReview"),
      field<&Word::interval>(3, "interval"),
      field<&Word::easeFactor>(4, "easeFactor"),
      fieldOrNow<&Word::updatedAt>(5, "updatedAt"),
      field<&Word::isDeleted>(6, "isDeleted"),
      field<&Word::groupId>(7, "groupId"),
  };
  return list;
}

}  // namespace sonavi
