#include "models/sentence_word.h"

namespace sonavi {

std::shared_ptr<SentenceWord> SentenceWord::decode(const FieldSet& f) {
  auto r = std::make_shared<SentenceWord>();
  r->sentenceId = f.text(0);
  r->word = f.text(1);
  r->addedAt = f.time(2);
  return r;
}

void SentenceWord::encode(BinaryWriter& w) const {
  w.writeByte(3);
  w.writeByte(0); w.writeText(sentenceId);
  w.writeByte(1); w.writeText(word);
  w.writeByte(2); w.writeTime(addedAt);
}

}  // namespace sonavi
