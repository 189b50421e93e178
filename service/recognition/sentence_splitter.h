// Turns the recogniser's timed words into timed sentences: a sentence ends where the speaker
// pauses, or, for a recogniser that punctuates, after the word that ends it. The recogniser's own markers (utterance start and end, silence, noise) are not words,
// and alternative pronunciations ("read(2)") are the word itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonavi::service {

struct TimedWord {
  std::string text;
  int64_t startMs = 0;
  int64_t endMs = 0;
};

struct TimedSentence {
  std::string text;  // first letter upper case, "I" as a word upper case, ends with a full stop
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::vector<TimedWord> words;  // as they are shown, in time order
};

struct SentenceRules {
  // A silence this long between two words ends a sentence.
  int64_t pauseMs = 500;
  // A sentence longer than this is cut at its longest inner silence, again until each fits or
  // has no silence left to cut at.
  int64_t longestMs = 15000;
};

// The word as it is shown, or empty for a marker that is not a word.
std::string spokenWord(const std::string& recognised);

// words in time order; markers may be among them.
std::vector<TimedSentence> splitIntoSentences(const std::vector<TimedWord>& words, const SentenceRules& rules = {});

// Words that carry their punctuation and case ("Well,", "Mr.", "again?"): a sentence ends after a
// word ending with . ! or ? (not after a title such as "Mr." or a single letter such as "U.")
// and where the speaker pauses at least rules.pauseMs * 3; a sentence longer than
// rules.longestMs is cut as splitIntoSentences does. The text keeps the words as they are, with
// a full stop added when the last has no end mark.
std::vector<TimedSentence> splitPunctuated(const std::vector<TimedWord>& words, const SentenceRules& rules = {});

}  // namespace sonavi::service
