#pragma once

#include <QString>
#include <QVariantList>
#include <vector>

namespace sonavi {

// One word of a checked dictation: the sentence's words in their order, with
// the learner's extra words where they were typed.
struct DictationPiece {
  enum class Kind { right, missing, wrong, extra };
  Kind kind = Kind::right;
  QString expected;  // the sentence's word as written (empty for an extra word)
  QString heard;     // the learner's word as typed (empty for a missing word)
  bool operator==(const DictationPiece&) const = default;
};

struct DictationResult {
  std::vector<DictationPiece> pieces;
  int rightCount = 0;
  int wordCount = 0;  // the sentence's words
  // The share of the sentence's words heard right (0 to 1). A sentence with
  // no words is all right when nothing was typed.
  double shareRight() const;
};

// The words of a text as written: split at spaces, hyphens, dashes and
// slashes, with whatever holds no letter or digit left out.
std::vector<QString> dictationWords(const QString& text);

// A word as the check compares it: lower case, curly apostrophes made
// straight, punctuation around it taken off ("World!" and "world" are one
// word; "don't" and "do not" are not).
QString dictationKey(const QString& word);

// Lines the learner's answer up with the sentence word by word, with the
// fewest missing, wrong and extra words.
DictationResult checkDictation(const QString& sentence, const QString& answer);

// The pieces as the screen shows them: {"kind": "right" | "missing" |
// "wrong" | "extra", "text": the word shown, "expected": the sentence's word}.
QVariantList dictationPiecesForView(const DictationResult& result);

}  // namespace sonavi
