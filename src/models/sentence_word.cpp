/*
 * Ties the three stored members to field numbers 0 to 2; the storage key is derived, so it has no
 * entry.
 */
#include "models/sentence_word.h"

namespace sonavi {

const FieldList<SentenceWord>& SentenceWord::fields() {
  static const FieldList<SentenceWord> list = {
      field<&SentenceWord::sentenceId>(0, "sentenceId"),
      field<&SentenceWord::word>(1, "word"),
      field<&SentenceWord::addedAt>(2, "addedAt"),
  };
  return list;
}

}  // namespace sonavi
