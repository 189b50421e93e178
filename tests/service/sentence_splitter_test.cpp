// The sentence splitter on tables of recognised words with their times.
#include "sentence_splitter.h"

#include <gtest/gtest.h>

namespace sonavi::service::test {
namespace {

struct SplitCase {
  const char* name;
  std::vector<TimedWord> words;
  std::vector<TimedSentence> expected;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SentenceSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SentenceSplitterTest, SplitsAtPauses) {
  const auto found = splitIntoSentences(GetParam().words);
  ASSERT_EQ(found.size(), GetParam().expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].text, GetParam().expected[i].text) << i;
    EXPECT_EQ(found[i].startMs, GetParam().expected[i].startMs) << i;
    EXPECT_EQ(found[i].endMs, GetParam().expected[i].endMs) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, SentenceSplitterTest,
    ::testing::Values(
        SplitCase{"nothing", {}, {}},
        SplitCase{"only markers", {{"<s>", 0, 300}, {"<sil>", 300, 900}, {"[NOISE]", 900, 1000}, {"</s>", 1000, 1200}}, {}},
        SplitCase{"markers and variants around one sentence",
                  {{"<s>", 0, 120}, {"good", 120, 400}, {"morning(2)", 400, 900}, {"<sil>", 900, 1000},
                   {"everyone", 1000, 1500}, {"[SPEECH]", 1500, 1600}, {"</s>", 1600, 1800}},
                  {{"Good morning everyone.", 120, 1500}}},
        SplitCase{"a pause of 500 ms ends a sentence, one of 499 ms does not",
                  {{"see", 0, 300}, {"you", 300, 600}, {"soon", 1100, 1500}, {"bye", 1999, 2300}},
                  {{"See you.", 0, 600}, {"Soon bye.", 1100, 2300}}},
        // The recogniser marks the silence itself: the pause is measured between the words.
        SplitCase{"a pause the recogniser marked as silence",
                  {{"hello", 0, 400}, {"<sil>", 400, 2000}, {"there", 2000, 2400}, {"</s>", 2400, 2500}},
                  {{"Hello.", 0, 400}, {"There.", 2000, 2400}}},
        SplitCase{"a pause across two chunks of audio",
                  {{"one", 29000, 29500}, {"</s>", 29500, 29700}, {"<s>", 29700, 29800}, {"two", 29900, 30300}},
                  {{"One two.", 29000, 30300}}},
        SplitCase{"the pronoun I in upper case, words that begin with i not",
                  {{"then", 0, 200}, {"i", 200, 300}, {"think", 300, 500}, {"i'm", 500, 700}, {"ill", 700, 900}},
                  {{"Then I think I'm ill.", 0, 900}}},
        // 16 s without a pause of 500 ms: cut where the speaker paused longest (300 ms).
        SplitCase{"a sentence too long is cut at its longest silence",
                  {{"a", 0, 4000}, {"b", 4100, 8000}, {"c", 8300, 12000}, {"d", 12200, 16000}},
                  {{"A b.", 0, 8000}, {"C d.", 8300, 16000}}},
        SplitCase{"a sentence too long without any silence stays whole",
                  {{"long", 0, 9000}, {"words", 9000, 17000}},
                  {{"Long words.", 0, 17000}}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) {
      std::string name = info.param.name;
      for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(SpokenWordTest, MarkersAreNotWords) {
  for (const char* marker : {"<s>", "</s>", "<sil>", "[NOISE]", "[SPEECH]", "++BREATH++", ""})
    EXPECT_EQ(spokenWord(marker), "") << marker;
  EXPECT_EQ(spokenWord("read(2)"), "read");
  EXPECT_EQ(spokenWord("don't"), "don't");
  EXPECT_EQ(spokenWord("o'clock"), "o'clock");
}

}  // namespace
}  // namespace sonavi::service::test
