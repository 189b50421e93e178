// Sentence edges moved onto the silences around the speech, on audio made of tones and hiss.
#include "recognition/speech_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace sonavi::service::test {
namespace {

// Hiss throughout; a tone where speech is, as [startMs, endMs) spans.
SpeechLevels levelsOf(int64_t totalMs, const std::vector<std::pair<int64_t, int64_t>>& speech) {
  // The fixed seed gives the same hiss on every run, so a case can't pass or fail by chance.
  std::mt19937 random(7);
  std::normal_distribution<double> hiss(0, 30);
  // Sixteen samples a millisecond, that is 16 kHz: 5000 ms make 80000 samples.
  std::vector<int16_t> samples(static_cast<std::size_t>(totalMs * 16));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int64_t ms = static_cast<int64_t>(i) / 16;
    double v = hiss(random);
    // Spans that overlap add their tones up. One tone peaks at 8000, which with the hiss stays
    // well inside int16_t; the cast below does not clamp, so keep the sum under 32767.
    for (const auto& [from, to] : speech)
      if (ms >= from && ms < to) v += 8000 * std::sin(2 * M_PI * 220 * static_cast<double>(i) / 16000);
    samples[i] = static_cast<int16_t>(v);
  }
  SpeechLevels levels;
  // In uneven pieces, as the decoder hands them over.
  for (std::size_t at = 0; at < samples.size(); at += 1234)
    levels.add(std::span(samples).subspan(at, std::min<std::size_t>(1234, samples.size() - at)));
  return levels;
}

struct SnapCase {
  const char* name;
  // Both hold {startMs, endMs} per sentence and are matched by index, so they need the same length
  // and order.
  std::vector<std::pair<int64_t, int64_t>> given, expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const SnapCase& c, std::ostream* out) { *out << c.name; }

class SpeechLevelsTest : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SpeechLevelsTest, EdgesMoveOntoTheSilences) {
  const SpeechLevels levels = levelsOf(5000, {{1000, 2000}, {3000, 4000}});
  // 80000 samples in 500 levels is 160 samples, or 10 ms, a level. A piece of 1234 samples fills
  // seven and leaves 114 over, so the count holds only if add() carries the rest into the next
  // piece.
  EXPECT_EQ(levels.levels().size(), 500u);
  std::vector<TimedSentence> sentences;
  // Two words that meet at the midpoint: {1200, 1800} gives 1200-1500 and 1500-1800, so the outer
  // word edges start out equal to the sentence's.
  for (const auto& [start, end] : GetParam().given)
    sentences.push_back({"x", start, end, {{"a", start, (start + end) / 2}, {"b", (start + end) / 2, end}}});
  levels.snap(sentences);
  ASSERT_EQ(sentences.size(), GetParam().expected.size());
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    // The tolerance is the length of one level.
    EXPECT_NEAR(static_cast<double>(sentences[i].startMs), static_cast<double>(GetParam().expected[i].first), 10) << i;
    EXPECT_NEAR(static_cast<double>(sentences[i].endMs), static_cast<double>(GetParam().expected[i].second), 10) << i;
    // The outer words must move along with the sentence's edges.
    EXPECT_EQ(sentences[i].words.front().startMs, sentences[i].startMs);
    EXPECT_EQ(sentences[i].words.back().endMs, sentences[i].endMs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SpeechLevelsTest,
    ::testing::Values(
        SnapCase{"edges inside the speech move out to its silences", {{1200, 1800}, {3100, 3750}},
                 {{1000, 2000}, {3000, 4000}}},
        SnapCase{"edges in the silences move in to the speech", {{800, 2250}, {2780, 4200}},
                 {{1000, 2000}, {3000, 4000}}},
        SnapCase{"edges far from any speech stay", {{300, 2000}, {3000, 4600}}, {{300, 2000}, {3000, 4600}}},
        // Two sentences in one run of speech: the second never starts before the first ends.
        SnapCase{"sentences within one run of speech keep their order", {{1100, 1500}, {1500, 1900}},
                 {{1000, 1500}, {1500, 2000}}}),
    [](const ::testing::TestParamInfo<SnapCase>& info) {
      // GoogleTest allows no spaces in a test name, so they become underscores; names must still
      // differ after that.
      std::string name = info.param.name;
      for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(SpeechLevelsDigitalSilenceTest, SilenceOfZerosHasTheLowestLevel) {
  SpeechLevels levels;
  const std::vector<int16_t> zeros(1600, 0);
  levels.add(zeros);
  ASSERT_EQ(levels.levels().size(), 10u);
  // A finite floor: the plain logarithm of zero energy would be minus infinity.
  EXPECT_EQ(levels.levels().front(), -100.0);
}

}  // namespace
}  // namespace sonavi::service::test
