/*
 * Checks how a typed answer is matched against a sentence word by word, and what share of the
 * sentence counts as right. The main table passes each pair to checkDictation, has shorthand fold
 * the resulting pieces into one line, and compares that line and the counts with the row.
 * Sentences without words have a test of their own because the share cannot be a plain division
 * there. The last test checks dictationKey directly, word by word.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "screens/player/dictation/dictation_check.h"

namespace sonavi {
namespace {

using Kind = DictationPiece::Kind;

// The pieces written short: "=word" right, "-word" missing, "word>typed"
// wrong, "+typed" extra (sentence words as written, typed words as typed).
QString shorthand(const DictationResult& r) {
  QStringList out;
  for (const DictationPiece& p : r.pieces) {
    switch (p.kind) {
      case Kind::right:
        out << QLatin1Char('=') + p.expected;
        break;
      case Kind::missing:
        out << QLatin1Char('-') + p.expected;
        break;
      case Kind::wrong:
        out << p.expected + QLatin1Char('>') + p.heard;
        break;
      case Kind::extra:
        out << QLatin1Char('+') + p.heard;
        break;
    }
  }
  return out.join(QLatin1Char(' '));
}

struct Case {
  const char* name;
  const char* sentence;
  const char* answer;
  const char* pieces;
  // The number of "=" pieces in the row.
  int right;
  // Words of the sentence, so "=", "-" and ">" pieces count and "+" pieces do not.
  int words;
};

TEST(DictationCheck, WordByWord) {
  // For "the cat saw the dog" and "the dog", the typed "the" pairs with the first one, which
  // leaves three words missing: 2 right of 5. Extra words lower nothing: "the the cat" for "the
  // cat" is still 2 of 2.
  const Case cases[] = {
      {"case and punctuation do not count", "Hello, world!", "hello world", "=Hello, =world!", 2, 2},
      {"curly and straight apostrophes are one", "It\u2019s fine.", "it's fine", "=It\u2019s =fine.", 2, 2},
      {"a contraction typed out is not the contraction", "I don't know.", "I do not know",
       "=I don't>do +not =know.", 2, 3},
      {"words typed as a contraction are not the words", "I do not know.", "I don't know", "=I do>don't -not =know.", 2,
       4},
      {"numbers match as written", "It costs 25 dollars.", "it costs twenty five dollars",
       "=It =costs 25>twenty +five =dollars.", 3, 4},
      {"a decimal point stays in its number", "Add 3.5 cups.", "add 3.5 cups", "=Add =3.5 =cups.", 3, 3},
      {"a thousands comma is written", "About 1,000 people", "about 1000 people", "=About 1,000>1000 =people", 2, 3},
      {"a hyphen parts two words", "a well-known fact", "a well known fact", "=a =well =known =fact", 4, 4},
      {"a word run together is wrong", "a well-known fact", "a wellknown fact", "=a well>wellknown -known =fact", 2,
       4},
      {"a dash between words is no word", "Wait \u2014 what?", "wait what", "=Wait =what?", 2, 2},
      {"a repeated word heard once", "the cat saw the dog", "the dog", "=the -cat -saw -the =dog", 2, 5},
      {"a word typed twice", "the cat", "the the cat", "=the +the =cat", 2, 2},
      {"extra words at the end", "Good morning.", "good morning everyone", "=Good =morning. +everyone", 2, 2},
      {"an empty answer misses every word", "Good morning.", "", "-Good -morning.", 0, 2},
      {"spaces and punctuation alone are an empty answer", "Good morning.", "  ...  ", "-Good -morning.", 0, 2},
      {"a wrong word in the middle", "She sells sea shells", "she sells see shells", "=She =sells sea>see =shells", 3,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DictationResult r = checkDictation(QString::fromUtf8(c.sentence), QString::fromUtf8(c.answer));
    EXPECT_EQ(shorthand(r), QString::fromUtf8(c.pieces));
    EXPECT_EQ(r.rightCount, c.right);
    EXPECT_EQ(r.wordCount, c.words);
    // The share is right / words, so a row here needs a sentence with at least one word.
    EXPECT_DOUBLE_EQ(r.shareRight(), static_cast<double>(c.right) / c.words);
  }
}

// With no words to hear, an empty answer is fully right, 1.0, and typing anything that counts as a
// word brings it down to 0.0.
TEST(DictationCheck, ASentenceWithoutWords) {
  EXPECT_DOUBLE_EQ(checkDictation(QStringLiteral("\u266A"), QString()).shareRight(), 1.0);
  const DictationResult typed = checkDictation(QStringLiteral("\u266A"), QStringLiteral("la la"));
  EXPECT_EQ(shorthand(typed), QStringLiteral("+la +la"));
  EXPECT_DOUBLE_EQ(typed.shareRight(), 0.0);
}

TEST(DictationCheck, KeysOfWords) {
  // Punctuation goes from the ends only: "U.S." keeps its inner dot, and "'cause" loses its
  // apostrophe while "don't" keeps it, made straight. Lower case covers letters beyond ASCII, and
  // punctuation alone leaves an empty key.
  const std::pair<const char*, const char*> cases[] = {
      {"World!", "world"},       {"\"Quote\"", "quote"}, {"don\u2019t", "don't"}, {"'cause", "cause"},
      {"U.S.", "u.s"},           {"(3.5)", "3.5"},       {"...", ""},             {"\u00C9cole", "\u00E9cole"},
  };
  for (const auto& [word, key] : cases) {
    SCOPED_TRACE(word);
    EXPECT_EQ(dictationKey(QString::fromUtf8(word)), QString::fromUtf8(key));
  }
}

}  // namespace
}  // namespace sonavi
