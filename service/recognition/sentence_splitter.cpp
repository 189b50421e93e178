/*
 * Groups timed words into sentences in two ways. splitIntoSentences takes bare recogniser output,
 * drops its markers and cuts at pauses; splitPunctuated takes words that carry punctuation and
 * cuts after end marks or at much longer pauses. Both hand each group to cutLong, which divides it
 * further while it lasts too long and has a silence to cut at, then has a joiner build the text.
 * Groups are never empty, which cutLong and the joiners rely on.
 */
#include "recognition/sentence_splitter.h"

#include <cctype>

namespace sonavi::service {

namespace {

// Matches "i" and forms such as "i'm", but not "in".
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
    sentence.words.push_back({word, it->startMs, it->endMs});
  }
  sentence.text += '.';
  return sentence;
}

bool endsSentence(char c) { return c == '.' || c == '!' || c == '?'; }

// Words as they came, joined; a full stop when the last has no end mark.
TimedSentence joinedAsIs(std::vector<TimedWord>::const_iterator first, std::vector<TimedWord>::const_iterator last) {
  TimedSentence sentence;
  sentence.startMs = first->startMs;
  sentence.endMs = (last - 1)->endMs;
  for (auto it = first; it != last; ++it) {
    if (!sentence.text.empty()) sentence.text += ' ';
    sentence.text += it->text;
    sentence.words.push_back(*it);
  }
  // A cut in mid-sentence can leave such a mark at the end: "well," becomes "well" and then gets
  // its full stop.
  while (!sentence.text.empty() && (sentence.text.back() == ',' || sentence.text.back() == ';' ||
                                    sentence.text.back() == ':' || sentence.text.back() == '-'))
    sentence.text.pop_back();
  if (!sentence.text.empty() && !endsSentence(sentence.text.back()) && sentence.text.back() != '"' &&
      sentence.text.back() != '\'')
    sentence.text += '.';
  // Nothing is left when the piece was only such marks, for instance a lone "-".
  if (!sentence.text.empty()) {
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    sentence.text[0] = upper(sentence.text[0]);
    // The first word in the list gets the same capital as the text.
    sentence.words.front().text[0] = upper(sentence.words.front().text[0]);
  }
  return sentence;
}

// A word after which a sentence ends: an end mark (also before a closing quote), but not a title
// or an initial.
bool closesSentence(const std::string& word) {
  // Closing quotes and brackets are taken off first, so that the mark in "yes." before a quote is
  // seen.
  std::string bare = word;
  while (!bare.empty() && (bare.back() == '"' || bare.back() == '\'' || bare.back() == ')')) bare.pop_back();
  if (bare.empty() || !endsSentence(bare.back())) return false;
  if (bare.back() != '.') return true;
  std::string lower;
  for (char c : bare) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* title : {"mr.", "mrs.", "ms.", "dr.", "st.", "prof.", "mt.", "jr.", "sr.", "vs.", "etc.", "e.g.", "i.e."})
    if (lower == title) return false;
  // "U." of "U.S." spoken as two words, or a middle initial.
  if (bare.size() == 2 && std::isupper(static_cast<unsigned char>(bare[0]))) return false;
  return true;
}

using Joiner = TimedSentence (*)(std::vector<TimedWord>::const_iterator, std::vector<TimedWord>::const_iterator);

// Cuts [first, last) at its longest silences until every piece is short enough.
void cutLong(std::vector<TimedWord>::const_iterator first, std::vector<TimedWord>::const_iterator last,
             const SentenceRules& rules, std::vector<TimedSentence>& out, Joiner join = joined) {
  // A single word is never cut, however long it lasts.
  if ((last - 1)->endMs - first->startMs > rules.longestMs && last - first > 1) {
    auto cut = first + 1;
    int64_t longest = -1;
    for (auto it = first + 1; it != last; ++it) {
      const int64_t gap = it->startMs - (it - 1)->endMs;
      // Of equally long silences the first is kept.
      if (gap > longest) {
        longest = gap;
        cut = it;
      }
    }
    // When no words have silence between them the piece stays whole, even beyond longestMs.
    if (longest > 0) {
      // Both parts hold at least one word, so the recursion ends; taking the left part first keeps
      // out in time order.
      cutLong(first, cut, rules, out, join);
      cutLong(cut, last, rules, out, join);
      return;
    }
  }
  out.push_back(join(first, last));
}

}  // namespace

// Gives the word as spoken: "read(2)", a second pronunciation, becomes "read"; markers such as
// "<sil>" or "[NOISE]" become empty.
std::string spokenWord(const std::string& recognised) {
  if (recognised.empty() || recognised[0] == '<' || recognised[0] == '[' || recognised[0] == '+') return {};
  std::string word = recognised;
  if (const auto open = word.find('('); open != std::string::npos && word.back() == ')') word.erase(open);
  return word;
}

// Markers go before gaps are measured, so a "<sil>" from 1000 to 1600 ms counts as a 600 ms pause
// between its neighbours.
std::vector<TimedSentence> splitIntoSentences(const std::vector<TimedWord>& words, const SentenceRules& rules) {
  std::vector<TimedWord> spoken;
  for (const auto& word : words) {
    std::string text = spokenWord(word.text);
    if (!text.empty()) spoken.push_back({std::move(text), word.startMs, word.endMs});
  }
  std::vector<TimedSentence> sentences;
  auto first = spoken.cbegin();
  // The iterators point into spoken, which must not change from here on.
  for (auto it = spoken.cbegin(); it != spoken.cend(); ++it) {
    // The first word of a group has no gap to measure; the test also keeps it - 1 from reaching
    // before the start.
    if (it != first && it->startMs - (it - 1)->endMs >= rules.pauseMs) {
      cutLong(first, it, rules, sentences);
      first = it;
    }
  }
  // No pause follows the last group, so it is added here; without spoken words there is none.
  if (first != spoken.cend()) cutLong(first, spoken.cend(), rules, sentences);
  return sentences;
}

std::vector<TimedSentence> splitPunctuated(const std::vector<TimedWord>& words, const SentenceRules& rules) {
  std::vector<TimedWord> spoken;
  for (const auto& word : words)
    if (!word.text.empty()) spoken.push_back(word);
  std::vector<TimedSentence> sentences;
  auto first = spoken.cbegin();
  for (auto it = spoken.cbegin(); it != spoken.cend(); ++it) {
    // Looks at the word before it, so the end mark stays with the sentence it closes.
    const bool closed = it != first && closesSentence((it - 1)->text);
    // End marks do most of the cutting here, so a pause must be three times as long: with pauseMs
    // at 500, 1500 ms.
    const bool paused = it != first && it->startMs - (it - 1)->endMs >= rules.pauseMs * 3;
    if (closed || paused) {
      cutLong(first, it, rules, sentences, joinedAsIs);
      first = it;
    }
  }
  if (first != spoken.cend()) cutLong(first, spoken.cend(), rules, sentences, joinedAsIs);
  return sentences;
}

}  // namespace sonavi::service
