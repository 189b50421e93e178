/*
 * Turns what the service heard into word marks, a completeness and two speaking rates.
 * compareShadowing joins the unit's sentences into one text and the heard words into another, has
 * the dictation check line them up, then takes both rates through wordsPerMinute. A rate that
 * cannot be told stays empty, and the rhythm text is then empty too.
 */
#include "screens/player/recording/shadowing_comparison.h"

#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

namespace sonavi {

namespace {

// Less than this from the first word to the last tells no rate.
constexpr double kShortestSpanMs = 400;
// Within this share of the original's rate the learner keeps its pace.
constexpr double kSamePace = 0.15;

// 12 words over 4800 ms make 150 a minute. A rate that is given is above zero, so rhythmText can
// divide by it.
std::optional<double> wordsPerMinute(std::size_t words, double spanMs) {
  if (words == 0 || spanMs < kShortestSpanMs) return std::nullopt;
  return static_cast<double>(words) * 60000.0 / spanMs;
}

// The span of a sentence's speech: its first word's start to its last word's
// end when it has word times, else its own times.
std::pair<double, double> speechSpan(const Sentence& sentence) {
  if (sentence.wordTimes) {
    // Parsed without exceptions: malformed text gives a value that is no array, and the sentence's
    // own times are used.
    const auto words = nlohmann::ordered_json::parse(sentence.wordTimes->toStdString(), nullptr, false);
    if (words.is_array() && !words.empty() && words.front().is_object() && words.back().is_object()) {
      const auto start = words.front().find("startTime");
      const auto end = words.back().find("endTime");
      if (start != words.front().end() && end != words.back().end() && start->is_number() && end->is_number())
        return {start->get<double>(), end->get<double>()};
    }
  }
  return {sentence.startTime, sentence.endTime};
}

}  // namespace

QString ShadowingComparison::completenessText() const {
  return QStringLiteral("跟读完整度 %1%").arg(std::lround(completeness() * 100));
}

QString ShadowingComparison::rhythmText() const {
  if (!learnerRate || !originalRate) return {};
  // 120 against 150 is 0.8, below 0.85, so slow; 165 against 150 is 1.1 and counts as near the
  // original.
  const double ratio = *learnerRate / *originalRate;
  const QString pace = ratio < 1 - kSamePace   ? QStringLiteral("偏慢")
                       : ratio > 1 + kSamePace ? QStringLiteral("偏快")
                                               : QStringLiteral("接近原声");
  return QStringLiteral("语速 %1 词/分 · 原声 %2 词/分 · %3")
      .arg(std::lround(*learnerRate))
      .arg(std::lround(*originalRate))
      .arg(pace);
}

ShadowingComparison compareShadowing(const std::vector<const Sentence*>& unit, const ShadowingAnswer& heard) {
  QStringList texts, said;
  double first = 0, last = 0;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    texts << unit[i]->englishText.simplified();
    const auto [start, end] = speechSpan(*unit[i]);
    // The span runs from the first sentence's start to the last one's end, so pauses between
    // joined sentences count in the original's rate, as the learner's own pauses do in theirs.
    if (i == 0) first = start;
    last = end;
  }
  for (const HeardWord& word : heard.words) said << word.text.simplified();
  ShadowingComparison result;
  result.words = checkDictation(texts.join(QLatin1Char(' ')), said.join(QLatin1Char(' ')));
  const std::size_t sentenceWords = dictationWords(texts.join(QLatin1Char(' '))).size();
  result.originalRate = wordsPerMinute(sentenceWords, last - first);
  if (!heard.words.empty()) {
    // Counted by dictationWords as the original is, not by the number of heard entries, so the two
    // rates compare like with like.
    const std::size_t saidWords = dictationWords(said.join(QLatin1Char(' '))).size();
    result.learnerRate = wordsPerMinute(saidWords, static_cast<double>(heard.words.back().endMs - heard.words.front().startMs));
  }
  return result;
}

}  // namespace sonavi
