// Turns the recogniser's timed words into timed sentences: a sentence ends where the speaker
// pauses. The recogniser's own markers (utterance start and end, silence, noise) are not words,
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

}  // namespace sonavi::service
