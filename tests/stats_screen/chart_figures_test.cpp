/*
 * Checks three pure calculations behind the statistics widgets, with no page, store or fixture
 * involved. Each test feeds literal counts or day numbers in and compares the exact text, fraction
 * or colour that comes out. The cases sit on rounding and band edges, so moving a threshold by one
 * breaks a test.
 */
#include <gtest/gtest.h>

#include "widgets/frame/design_system/gamification/streak_flame.h"
#include "screens/stats/memory_chart_figures.h"
#include "screens/stats/prediction_chart_figures.h"

namespace sonavi {
namespace {

TEST(MemoryChartFigures, SharesAreWholePercentagesOfAllFourCounts) {
  struct Case {
    StorageService::MemoryStateDistribution counts;
    QStringList shares;
  };
  // Each share is rounded on its own, so a row need not add up to 100: 1 of 3 gives 33% three
  // times. 2 of 3 rounds up to 67%, and a total of zero gives 0%.
  const Case cases[] = {
      {{1, 1, 1, 0}, {"33%", "33%", "33%", "0%"}},
      {{0, 1, 2, 0}, {"0%", "33%", "67%", "0%"}},
      {{0, 0, 0, 0}, {"0%", "0%", "0%", "0%"}},
      {{7, 0, 0, 0}, {"100%", "0%", "0%", "0%"}},
  };
  for (const Case& c : cases) {
    const QVariantList boxes = MemoryChartFigures::boxes(c.counts);
    ASSERT_EQ(boxes.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(boxes[i].toMap().value("percentText").toString(), c.shares[i]) << i;
  }
  // Four different counts, so two states in the wrong order would show up as a wrong count.
  const QVariantList boxes = MemoryChartFigures::boxes({4, 3, 2, 1});
  const QStringList labels = {"新", "学习中", "年轻", "成熟"};
  const QStringList colors = {"#9E9E9E", "#FF9800", "#2196F3", "#4CAF50"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(boxes[i].toMap().value("label").toString(), labels[i]);
    EXPECT_EQ(boxes[i].toMap().value("color").toString(), colors[i]);
    EXPECT_EQ(boxes[i].toMap().value("count").toLongLong(), 4 - i);
  }
}

TEST(PredictionChartFigures, BarsAreSharesOfTheBusiestDayKeptAboveASliver) {
  EXPECT_DOUBLE_EQ(PredictionChartFigures::fraction(0, 0), 0.05);
  EXPECT_DOUBLE_EQ(PredictionChartFigures::fraction(0, 8), 0.05);
  // 1/40 is 0.025, which is lifted to the floor of 0.05.
  EXPECT_DOUBLE_EQ(PredictionChartFigures::fraction(1, 40), 0.05);
  EXPECT_DOUBLE_EQ(PredictionChartFigures::fraction(3, 4), 0.75);
  EXPECT_DOUBLE_EQ(PredictionChartFigures::fraction(4, 4), 1.0);
}

TEST(StreakFlameState, ColourChangesAtFourSevenAndFourteenDays) {
  const struct {
    int streak;
    QColor color;
  } cases[] = {{0, QColor("#FF9600")},  {3, QColor("#FF9600")},  {4, QColor("#FF6B00")},  {6, QColor("#FF6B00")},
               {7, QColor("#FF4B4B")},  {13, QColor("#FF4B4B")}, {14, QColor("#FFC800")}, {400, QColor("#FFC800")}};
  for (const auto& c : cases) EXPECT_EQ(StreakFlameState::colorFor(c.streak), c.color) << c.streak;
  StreakFlameState flame;
  // 12 lies inside the band from 7 to 13, so the colour matches that of day 7.
  flame.setStreak(12);
  EXPECT_EQ(flame.text(), "已经连续学习 12 天");
  EXPECT_EQ(flame.color(), QColor("#FF4B4B"));
}

}  // namespace
}  // namespace sonavi
