/*
 * Builds readable sentences from timed words in three passes. splitIntoSentences first drops
 * markers through spokenWord, then groups the remaining words by pauses, and cutLong divides
 * groups that last too long before joined writes each as text. Nothing is kept between calls.
 */
#include "sentence_splitter.h"

#include <cctype>

namespace sonavi::service {

namespace {

bool isPronoun(const std::string& word) {
  return word == "i" || word.rfind("i'", 0) == 0;
}

TimedSentence joined(std::vector<TimedWord>::const_iterator first, std::vector<TimedWord>::const_iterator last) {
  TimedSentence sentence;
  sentence.startMs = first->startMs;
  sentence.endMs = (last - 1)->endMs;
  for (auto it = first; it != last; ++it) {
    std::string word = it->text;
    if (isPronoun(word) || it == first) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    if (!sentence.text.empty()) sentence.text += ' ';
    sentence.text += word;
  }
  sentence.text += '.';
  return sentence;
}

// Cuts [first, last) at its longest silences until every piece is short enough.
void cutLong(std::vector<TimedWord>::const_iterator first, std::vector<TimedWord>::const_iterator last,
             const SentenceRules& rules, std::vector<TimedSentence>& out) {
  // Words at 0-6000, 6200-12000 and 12400-18000 ms span 18000, over 15000. The gaps are 200 and
  // 400, so the cut falls before the third word and both pieces fit. Of equal gaps the first wins.
  // Each side keeps at least one word, so the recursion ends.
  if ((last - 1)->endMs - first->startMs > rules.longestMs && last - first > 1) {
    auto cut = first + 1;
    int64_t longest = -1;
    for (auto it = first + 1; it != last; ++it) {
      const int64_t gap = it->startMs - (it - 1)->endMs;
      if (gap > longest) {
        longest = gap;
        cut = it;
      }
    }
    if (longest > 0) {
      cutLong(first, cut, rules, out);
      cutLong(cut, last, rules, out);
      return;
    }
  }
  out.push_back(joined(first, last));
}

}  // namespace

std::string spokenWord(const std::string& recognised) {
  if (recognised.empty() || recognised[0] == '<' || recognised[0] == '[' || recognised[0] == '+') return {};
  std::string word = recognised;
  // A word made up of the bracket alone, such as "(2)", becomes empty and is dropped like a
  // marker.
  if (const auto open = word.find('('); open != std::string::npos && word.back() == ')') word.erase(open);
  return word;
}

std::vector<TimedSentence> splitIntoSentences(const std::vector<TimedWord>& words, const SentenceRules& rules) {
  std::vector<TimedWord> spoken;
  for (const auto& word : words) {
    std::string text = spokenWord(word.text);
    if (!text.empty()) spoken.push_back({std::move(text), word.startMs, word.endMs});
  }
  std::vector<TimedSentence> sentences;
  auto first = spoken.cbegin();
  for (auto it = spoken.cbegin(); it != spoken.cend(); ++it) {
    // Markers are gone by now, so a silence marked between two words counts in full: an end at
    // 1000 and a start at 1500 make a pause of 500 and end the sentence.
    if (it != first && it->startMs - (it - 1)->endMs >= rules.pauseMs) {
      cutLong(first, it, rules, sentences);
      first = it;
    }
  }
  if (first != spoken.cend()) cutLong(first, spoken.cend(), rules, sentences);
  return sentences;
}

}  // namespace sonavi::service
