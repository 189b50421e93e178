// The sentence splitter on tables of recognised words with their times.
#include "recognition/sentence_splitter.h"

#include <gtest/gtest.h>

namespace sonavi::service::test {
namespace {

// Runs lists of timed words through two sentence splitters and compares the text, start and end of
// each sentence found. SplitCase rows feed both parametrised suites: one for bare recogniser
// words, where pauses and length decide the cuts, and one for words that bring their own
// punctuation, where end marks count as well. The expected sentences leave their word lists empty,
// so the words inside a sentence are checked separately, by a count and by a test of their own.
// The last test covers the function that tells spoken words from recogniser markers.
struct SplitCase {
  const char* name;
  std::vector<TimedWord> words;
  std::vector<TimedSentence> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase; a failure then shows the case's name instead of a dump of its bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SentenceSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SentenceSplitterTest, SplitsAtPauses) {
  const auto found = splitIntoSentences(GetParam().words);
  // Has to stop the test on a mismatch, since the loop indexes the expected sentences by the
  // position of the found ones.
  ASSERT_EQ(found.size(), GetParam().expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].text, GetParam().expected[i].text) << i;
    EXPECT_EQ(found[i].startMs, GetParam().expected[i].startMs) << i;
    EXPECT_EQ(found[i].endMs, GetParam().expected[i].endMs) << i;
  }
}

// Markers are dropped and each sentence gets a capital and a full stop. A gap runs from one word's
// end to the next one's start: 600 to 1100 is 500 ms and splits, 1500 to 1999 is 499 and does not.
// Across the chunk border 29500 to 29900 is 400 ms, so the sentence goes on despite the markers
// between.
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
      // Test names may hold only letters, digits and underscores, so other characters become
      // underscores. Case names must still differ after that, or GoogleTest rejects the
      // duplicates.
      std::string name = info.param.name;
      for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Words that carry their punctuation, as a Whisper model gives them.
class PunctuatedSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PunctuatedSplitTest, SplitsAfterEndMarks) {
  const auto found = splitPunctuated(GetParam().words);
  ASSERT_EQ(found.size(), GetParam().expected.size());
  std::size_t words = 0;
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].text, GetParam().expected[i].text) << i;
    EXPECT_EQ(found[i].startMs, GetParam().expected[i].startMs) << i;
    EXPECT_EQ(found[i].endMs, GetParam().expected[i].endMs) << i;
    words += found[i].words.size();
  }
  // No word is lost or doubled.
  std::size_t given = 0;
  // Words with empty text are left out of the count, as they are not expected in any sentence.
  for (const auto& w : GetParam().words) given += w.text.empty() ? 0 : 1;
  EXPECT_EQ(words, given);
}

// A pause weighs less here than in the table above: the 600 ms after "Well," do not end the
// sentence, while the 1600 ms after "anyway," do. When a sentence ends at such a pause, its
// trailing comma gives way to a full stop. The 16 s case is cut after "two", where the gap of 300
// ms is the longest.
INSTANTIATE_TEST_SUITE_P(
    Words, PunctuatedSplitTest,
    ::testing::Values(
        SplitCase{"nothing", {}, {}},
        SplitCase{"full stop, question and exclamation marks end sentences",
                  {{"Hello.", 0, 400}, {"How", 450, 600}, {"are", 600, 700}, {"you?", 700, 900},
                   {"Great!", 950, 1300}},
                  {{"Hello.", 0, 400}, {"How are you?", 450, 900}, {"Great!", 950, 1300}}},
        SplitCase{"a comma or a short pause does not",
                  {{"Well,", 0, 300}, {"I", 900, 1000}, {"think", 1000, 1300}, {"so.", 1300, 1600}},
                  {{"Well, I think so.", 0, 1600}}},
        SplitCase{"titles and initials do not end a sentence",
                  {{"Mr.", 0, 200}, {"Smith", 200, 500}, {"lives", 500, 800}, {"in", 800, 900}, {"the", 900, 1000},
                   {"U.", 1000, 1100}, {"S.", 1100, 1200}, {"now.", 1200, 1500}},
                  {{"Mr. Smith lives in the U. S. now.", 0, 1500}}},
        SplitCase{"an end mark before a closing quote ends it",
                  {{"He", 0, 200}, {"said", 200, 400}, {"\"stop.\"", 400, 800}, {"Then", 900, 1100},
                   {"left", 1100, 1400}},
                  {{"He said \"stop.\"", 0, 800}, {"Then left.", 900, 1400}}},
        SplitCase{"a long pause without a mark ends it; a trailing comma becomes a full stop",
                  {{"so", 0, 300}, {"anyway,", 300, 700}, {"tomorrow", 2300, 2800}},
                  {{"So anyway.", 0, 700}, {"Tomorrow.", 2300, 2800}}},
        SplitCase{"a sentence too long is cut at its longest silence",
                  {{"one", 0, 4000}, {"two", 4100, 8000}, {"three", 8300, 12000}, {"four.", 12200, 16000}},
                  {{"One two.", 0, 8000}, {"Three four.", 8300, 16000}}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) {
      std::string name = info.param.name;
      for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The capital put at the start of a sentence shows in its first word too, so "good" comes back as
// "Good"; the times stay those that were given.
TEST(PunctuatedSplitWordsTest, EachSentenceKeepsItsWordsWithTheirTimes) {
  const auto found = splitPunctuated({{"good", 100, 400}, {"morning.", 400, 900}, {"Bye.", 1500, 1800}});
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(found[0].words.size(), 2u);
  EXPECT_EQ(found[0].words[0].text, "Good");
  EXPECT_EQ(found[0].words[1].text, "morning.");
  EXPECT_EQ(found[0].words[1].startMs, 400);
  EXPECT_EQ(found[0].words[1].endMs, 900);
  ASSERT_EQ(found[1].words.size(), 1u);
  EXPECT_EQ(found[1].words[0].startMs, 1500);
}

// A marker gives an empty string, which is how a caller can tell it from a word. The number in
// brackets that marks a pronunciation variant is cut off, while an apostrophe stays part of the
// word.
TEST(SpokenWordTest, MarkersAreNotWords) {
  for (const char* marker : {"<s>", "</s>", "<sil>", "[NOISE]", "[SPEECH]", "++BREATH++", ""})
    EXPECT_EQ(spokenWord(marker), "") << marker;
  EXPECT_EQ(spokenWord("read(2)"), "read");
  EXPECT_EQ(spokenWord("don't"), "don't");
  EXPECT_EQ(spokenWord("o'clock"), "o'clock");
}

}  // namespace
}  // namespace sonavi::service::test
