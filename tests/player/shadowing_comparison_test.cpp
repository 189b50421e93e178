// The shadowing check's comparison: the sentence's words against those heard
// in the recording, and the speaking rate of each.
#include <gtest/gtest.h>

#include "screens/player/recording/shadowing_comparison.h"

namespace sonavi {
namespace {

Sentence sentence(const QString& text, double start, double end, std::optional<QString> wordTimes = std::nullopt) {
  Sentence s;
  s.englishText = text;
  s.startTime = start;
  s.endTime = end;
  s.wordTimes = std::move(wordTimes);
  return s;
}

// Words heard one after another, each lasting stepMs, from startMs.
ShadowingAnswer heard(const QStringList& words, std::int64_t startMs, std::int64_t stepMs) {
  ShadowingAnswer answer;
  for (const QString& word : words) {
    answer.words.push_back({word, startMs, startMs + stepMs});
    startMs += stepMs;
  }
  return answer;
}

TEST(ShadowingComparisonTest, SaysWhatShareWasSaidAndHowFast) {
  const Sentence weather = sentence("The weather is nice today.", 1000, 4000);
  struct Case {
    const char* what;
    ShadowingAnswer answer;
    QString score;
    QString rhythm;
  };
  // The original: 5 words in 3 s, 100 words a minute.
  const std::vector<Case> cases = {
      {"all said at its pace", heard({"The", "weather", "is", "nice", "today."}, 300, 600), "跟读完整度 100%",
       "语速 100 词/分 · 原声 100 词/分 · 接近原声"},
      {"all said, slowly", heard({"the", "Weather", "is", "nice", "today"}, 0, 1000), "跟读完整度 100%",
       "语速 60 词/分 · 原声 100 词/分 · 偏慢"},
      {"two words left out, fast", heard({"The", "weather", "today"}, 0, 300), "跟读完整度 60%",
       "语速 200 词/分 · 原声 100 词/分 · 偏快"},
      {"one word, too short to tell a rate", heard({"nice"}, 0, 300), "跟读完整度 20%", ""},
      {"nothing heard", ShadowingAnswer{}, "跟读完整度 0%", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShadowingComparison result = compareShadowing({&weather}, c.answer);
    EXPECT_EQ(result.completenessText(), c.score);
    EXPECT_EQ(result.rhythmText(), c.rhythm);
  }
}

TEST(ShadowingComparisonTest, TheOriginalsPaceComesFromItsWordTimesAndCoversTheWholeUnit) {
  // The sentence's times include the silence around it; its words span 2 s.
  const Sentence timed = sentence("It has been raining all week.", 0, 6000,
                                  QStringLiteral(R"([{"text":"It","startTime":1000,"endTime":1200},)"
                                                 R"({"text":"week.","startTime":2700,"endTime":3000}])"));
  const ShadowingAnswer answer = heard({"It", "has", "been", "raining", "all", "week"}, 0, 400);
  EXPECT_EQ(compareShadowing({&timed}, answer).rhythmText(), "语速 150 词/分 · 原声 180 词/分 · 偏慢");

  // Two short sentences joined: their words together, from the first's start to the second's end.
  const Sentence first = sentence("Hello there.", 0, 1000);
  const Sentence second = sentence("How are you?", 1500, 3000);
  const ShadowingComparison joined = compareShadowing({&first, &second}, heard({"Hello", "there", "how", "you"}, 0, 500));
  EXPECT_EQ(joined.completenessText(), "跟读完整度 80%");
  EXPECT_EQ(joined.words.pieces.at(3).kind, DictationPiece::Kind::missing);
  EXPECT_EQ(joined.words.pieces.at(3).expected, "are");
  EXPECT_EQ(joined.rhythmText(), "语速 120 词/分 · 原声 100 词/分 · 偏快");
}

}  // namespace
}  // namespace sonavi
