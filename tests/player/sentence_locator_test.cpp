/*
 * Checks the lookup from a playing position to the sentence to highlight, using a plain linear
 * version of the same rule as reference. The table fixes the expected index for the edge cases and
 * tests both versions against it. The random rounds then compare the two on many overlapping
 * lists, where no answers are written down by hand.
 */
#include <gtest/gtest.h>

#include <random>

#include "screens/player/sentence_locator.h"

namespace sonavi {
namespace {

using Spans = std::vector<SentenceLocator::Span>;

// The rule read straight: the first sentence in start order that holds the
// position; else the one after the last that has ended (the last itself
// when it is the last); before any end, the first.
int linearIndex(const Spans& spans, double p) {
  if (spans.empty()) return -1;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start <= p && p < spans[i].end) return static_cast<int>(i);
  }
  // The test comes before the decrement, so the unsigned index visits the last element down to 0
  // without wrapping. With ends 1000, 700 and 3000, position 1500 stops at index 1 and gives 2.
  for (std::size_t i = spans.size(); i-- > 0;) {
    if (spans[i].end <= p) return i + 1 == spans.size() ? static_cast<int>(i) : static_cast<int>(i + 1);
  }
  return 0;
}

struct Case {
  const char* name;
  Spans spans;
  double position;
  int expected;
};

TEST(SentenceLocator, FindsTheSentenceToHighlight) {
  const Spans two = {{0, 4000}, {5000, 9000}};
  const Case cases[] = {
      {"inside the first", two, 2000, 0},
      {"a start is inside", two, 5000, 1},
      {"an end is outside", two, 4000, 1},
      {"in the gap the upcoming one", two, 4500, 1},
      {"after the last the last", two, 9500, 1},
      {"exactly at the last end", two, 9000, 1},
      {"before the first the first", {{500, 4000}, {5000, 9000}}, 100, 0},
      {"overlap: the earliest start", {{0, 5000}, {2000, 6000}}, 3000, 0},
      {"overlap after the first ended", {{0, 5000}, {2000, 6000}}, 5500, 1},
      {"a long one holds past later ones", {{0, 10000}, {1000, 2000}, {3000, 4000}}, 3500, 0},
      {"a short one inside a long one ended", {{0, 1000}, {500, 700}, {2000, 3000}}, 800, 0},
      {"gap after a nested end", {{0, 1000}, {500, 700}, {2000, 3000}}, 1500, 2},
      {"one sentence, before it", {{1000, 2000}}, 0, 0},
      {"one sentence, after it", {{1000, 2000}}, 2500, 0},
      {"no sentences", {}, 100, -1},
  };
  for (const Case& c : cases) {
    const SentenceLocator locator(c.spans);
    EXPECT_EQ(locator.indexAt(c.position), c.expected) << c.name;
    // The reference is held to the same table, since the random test relies on it.
    EXPECT_EQ(linearIndex(c.spans, c.position), c.expected) << c.name << " (reference)";
  }
}

TEST(SentenceLocator, AgreesWithTheRuleReadStraightOnRandomSubtitles) {
  // A fixed seed gives the same lists on each run, so a reported round can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 400; ++round) {
    // At least one sentence; the empty list is covered by the table.
    const int n = 1 + static_cast<int>(random() % 12);
    Spans spans;
    for (int i = 0; i < n; ++i) {
      const double start = static_cast<double>(random() % 20000);
      spans.push_back({start, start + static_cast<double>(random() % 6000)});  // some empty, many overlapping
    }
    // Both versions are given lists in start order, and the stable sort keeps equal starts in the
    // order they were drawn.
    std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    const SentenceLocator locator(spans);
    // Ends reach at most 25998, so the last positions lie beyond every sentence.
    for (int p = 0; p < 27000; p += 97) {
      ASSERT_EQ(locator.indexAt(p), linearIndex(spans, p)) << "round " << round << " at " << p;
    }
  }
}

}  // namespace
}  // namespace sonavi
