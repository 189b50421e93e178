/*
 * Drives the statistics tab of the real window with mouse input and compares the texts, widths and
 * colours of its QML items with figures worked out from a known library. The fixture pins the
 * clock, fillLibrary() writes groups, words, sentences and review logs straight into the storage,
 * and openStats() then switches to the tab. The tests that need data fill the library before they
 * open the tab; the one that adds logs later clicks refresh to have them read. Expected numbers
 * for the filled library follow from the tables and formulas in fillLibrary(), so a change there
 * moves figures in several tests at once.
 */
#include <functional>
#include <memory>

#include "models/audio_file.h"
#include "models/folder.h"
#include "models/group.h"
#include "models/review_history.h"
#include "models/sentence.h"
#include "models/word.h"
#include "providers/folder_provider.h"
#include "providers/stats_provider.h"
#include "support/fixed_clock.h"
#include "utils/date_utils.h"
#include "window_fixture.h"

namespace sonavi {
namespace {

// The statistics tab in the real window, with the clock fixed on Wednesday
// 2024-05-15 10:30 local time.
class StatsViewTest : public WindowTest {
 protected:
  // The clock is fixed before the window is built, so whatever the start sequence dates already
  // falls on the pinned day.
  void SetUp() override {
    _clock = std::make_unique<test::FixedClock>(DateTime::local(2024, 5, 15, 10, 30).toUtc());
    WindowTest::SetUp();
    resize(1200, 900);
  }
  // Reverse order of SetUp(): the window and the store close while the fixed time still holds, and
  // only then is the clock released.
  void TearDown() override {
    WindowTest::TearDown();
    _clock.reset();
  }

  StorageService& storage() { return StorageService::instance(); }
  // Gives a UTC instant for a local wall time, counted in days from the pinned date: at(-1, 8) is
  // 2024-05-14 08:00 local. addDays() carries over month ends, so offsets such as -87 are fine.
  static DateTime at(int dayOffset, int hour, int minute = 0) {
    const QDate d = QDate(2024, 5, 15).addDays(dayOffset);
    return DateTime::local(d.year(), d.month(), d.day(), hour, minute).toUtc();
  }
  // Words fall due at 09:00 local, 90 minutes before the pinned 10:30, so an offset of 0 means
  // already due and 1 means due tomorrow.
  void addWord(const QString& text, std::int64_t interval, int dueOffset, const QString& group = "default") {
    auto w = std::make_shared<Word>();
    w->word = text;
    w->interval = interval;
    w->nextReview = at(dueOffset, 9);
    w->groupId = group;
    storage().addWord(w);
  }
  // Writes count reviews of one day, all for the word "apple". The item type stays "word", which
  // is why the sentence figures of the folders show no reviews however many logs there are.
  void addLogs(int dayOffset, int count, const QString& group = "default") {
    for (int i = 0; i < count; ++i) {
      auto h = std::make_shared<ReviewHistory>();
      // The running number keeps ids distinct when the same day is filled twice, as fillLibrary()
      // does for today with two groups: the first three logs are wh_0_1 to wh_0_3 and the later
      // ones continue from the total reached.
      h->id = QStringLiteral("wh_%1_%2").arg(dayOffset).arg(++_logCount);
      h->itemType = "word";
      h->itemId = "apple";
      h->rating = "good";
      // Minutes wrap at 60, so a count above 60 repeats times within the hour instead of forming
      // an invalid time.
      h->reviewedAt = at(dayOffset, 8, i % 60);
      h->groupId = group;
      storage().addReviewHistory(h);
    }
  }
  // Two groups, words in every state, a forecast, twelve weeks of reviews
  // and two folders, one with two files of sentences.
  void fillLibrary() {
    auto ielts = std::make_shared<Group>();
    ielts->id = "group_ielts";
    ielts->name = "雅思听力";
    // 10:45 is a quarter of an hour past the pinned clock. The group sheet test relies on the
    // resulting order, with this group in groupRow2.
    ielts->createdAt = at(0, 10, 45);  // after the default group
    storage().addGroup(ielts);

    const QStringList words = {"apple", "pear", "plum", "grape", "melon", "peach", "lemon", "mango", "kiwi", "fig"};
    // Intervals and due offsets run parallel to the words, so the three lists must keep the same
    // length of ten. The intervals spread the words over the memory chart: 0 is new, 1 learning, 3
    // to 15 young, 25 and more mature.
    const int intervals[] = {0, 0, 1, 1, 3, 8, 15, 25, 40, 30};
    const int due[] = {0, 0, 0, 1, 1, 2, 4, 6, 20, 30};
    for (int i = 0; i < words.size(); ++i) addWord(words[i], intervals[i], due[i]);
    addWord("listen", 5, 1, "group_ielts");
    addWord("lecture", 0, 0, "group_ielts");

    for (int d = 0; d < 88; ++d) {
      // Day 0 gives 3, day 1 gives 10, day 2 gives 17 and day 3 gives 24, while day 7 gives 52 %
      // 26 = 0 and stays empty without being skipped.
      const int n = (d * 7 + 3) % 26;  // every shade, with some empty days
      // Every fifth day is left out. Day 4 is the first gap, so the streak that ends today is
      // exactly days 0 to 3, four days long.
      if (d % 5 != 4) addLogs(-d, n);
    }
    // Together with the three default logs this makes six reviews today. The group on its own has
    // today and yesterday only, a streak of two.
    addLogs(0, 3, "group_ielts");
    addLogs(-1, 2, "group_ielts");

    auto* folders = _shell->folderProvider();
    const auto bbc = folders->createFolder("BBC 六分钟英语");
    folders->createFolder("TED 演讲");
    for (int f = 0; f < 2; ++f) {
      auto file = std::make_shared<AudioFile>();
      file->id = QStringLiteral("file_%1").arg(f);
      file->folderId = bbc->id;
      file->fileName = f == 0 ? "episode_01_climate.mp3" : "episode_02_coffee.mp3";
      file->createdAt = AppDateUtils::now();
      file->sortOrder = f;
      storage().addAudioFile(file);
      std::vector<std::shared_ptr<Sentence>> sentences;
      for (int i = 0; i < 10; ++i) {
        auto s = std::make_shared<Sentence>();
        s->id = QStringLiteral("s_%1_%2").arg(f).arg(i);
        s->audioFileId = file->id;
        s->englishText = QStringLiteral("Line %1").arg(i);
        // The first file has six sentences in the pool and the second four. In both, sentences 0
        // and 1 carry interval 30 and count as mastered, giving 2 / 6 = 33% and 2 / 4 = 50%.
        s->inReviewPool = i < 6 - 2 * f;
        s->interval = i < 2 ? 30 : 3;
        // Due days cycle through today, tomorrow and the day after, so no sentence falls due on
        // the fourth day of the forecast.
        s->nextReview = at(i % 3, 9);
        s->groupId = "default";
        sentences.push_back(s);
      }
      storage().addSentences(sentences);
    }
    // The files and sentences went straight into the storage and not through the provider, so its
    // listeners are told here.
    folders->changed();
  }
  void openStats() {
    // The assertion below leaves only this helper when it fails; the calling test goes on.
    click(require("navItem2"));
    settle();
    ASSERT_EQ(_shell->scaffold()->currentIndex(), 2);
  }
  // A null item reads as an empty text, so a failed lookup shows up as a failed comparison and not
  // as a crash.
  QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
  QString text(const QString& name) { return text(require(name)); }
  // Collects texts depth first, parent before children, so the order is that of the item tree and
  // not necessarily that on screen. isVisible() is false below a hidden parent too, which leaves
  // out collapsed parts.
  QStringList texts(QQuickItem* root, const QString& name) {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->objectName() == name && item->isVisible()) out << item->property("text").toString();
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(root);
    return out;
  }
  // Searches the whole window and not just the page, since a tooltip need not be a child of the
  // item it belongs to. An item without a text property reads as empty, so an empty wanted text
  // would match almost at once.
  bool anyTextIs(const QString& wanted) {
    std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (item->isVisible() && item->property("text").toString() == wanted) return true;
      for (QQuickItem* child : item->childItems()) {
        if (walk(child)) return true;
      }
      return false;
    };
    return walk(_window->contentItem()->parentItem() ? _window->contentItem()->parentItem() : _window->contentItem());
  }
  // A click is sent to a position in the window, so an item below the visible part has to be
  // scrolled in first. A page shorter than its view gives end <= 0 and stays where it is.
  void scrollToEnd(const QString& pageName) {
    QQuickItem* page = require(pageName);
    const qreal end = page->property("contentHeight").toReal() - page->height();
    if (end > 0) page->setProperty("contentY", end);
    settle(200);
  }

  std::unique_ptr<test::FixedClock> _clock;
  int _logCount = 0;
};

TEST_F(StatsViewTest, HeatmapPageShowsTheOverviewTheYearToggleAndTheFolders) {
  fillLibrary();
  openStats();
  EXPECT_EQ(shownTitle(), "统计 · 全部");
  EXPECT_EQ(text("statsTitle"), "统计 · 全部");
  QQuickItem* overview = require("statsOverviewCard");
  EXPECT_EQ(texts(overview, "overviewLabel"), (QStringList{"复习进度", "单词总数", "句子总数", "单词掌握率", "句子掌握率"}));
  EXPECT_EQ(texts(overview, "streakFlameText"), QStringList{"已经连续学习 4 天"});
  EXPECT_EQ(text("heatmapRangeButton"), "3个月");
  QQuickItem* today = require("heatmapCell_2024-05-15");
  EXPECT_TRUE(today->isVisible());
  QQuickItem* grid = require("heatmapGrid");
  EXPECT_LE(require("heatmapColumns")->width(), grid->width()) << "three months fit without scrolling";
  screenshot("stats_heatmap");
  hover(today);
  settle(400);
  // Three default reviews and three of the second group; with no filter the cell adds both.
  EXPECT_TRUE(anyTextIs("2024-5-15: 6 次")) << "the tooltip of today's cell";
  screenshot("stats_heatmap_tooltip");

  click(require("heatmapRangeButton"));
  settle(300);
  EXPECT_EQ(text("heatmapRangeButton"), "全年");
  EXPECT_GT(require("heatmapColumns")->width(), grid->width()) << "a year scrolls sideways";
  EXPECT_EQ(_shell->statsProvider()->isFullYearRange(), true);
  screenshot("stats_heatmap_year");

  QQuickItem* card = require("audioStatsCard");
  EXPECT_FALSE(require("noFoldersText")->isVisible());
  QStringList subtitles = texts(card, "folderStatsSubtitle");
  // The test does not depend on the order of the folder rows, so the texts are sorted before they
  // are compared.
  subtitles.sort();
  EXPECT_EQ(subtitles, (QStringList{"0 个音频 | 句子: 0 | 复习: 0", "2 个音频 | 句子: 20 | 复习: 0"}));
  // The rows are built again from each new list of figures.
  auto bbcRow = [this]() -> QQuickItem* {
    for (int i = 0; i < 2; ++i) {
      QQuickItem* row = require(QStringLiteral("folderStats%1").arg(i));
      if (text(findIn(row, "folderStatsName")) == "BBC 六分钟英语") return row;
    }
    return nullptr;
  };
  ASSERT_NE(bbcRow(), nullptr);
  scrollToEnd("heatmapPage");
  click(findIn(bbcRow(), "folderStatsHeader"));
  settle(300);
  // The opened row made the page longer, so its end has moved and the page is scrolled again.
  scrollToEnd("heatmapPage");
  // Looked up afresh, because the row found before the click may have been replaced by a new one.
  QQuickItem* bbc = bbcRow();
  ASSERT_NE(bbc, nullptr);
  EXPECT_EQ(texts(bbc, "fileStatsSubtitle"),
            (QStringList{"句子: 10 | 复习: 0 | 掌握: 33%", "句子: 10 | 复习: 0 | 掌握: 50%"}));
  screenshot("stats_audio_expanded");
}

TEST_F(StatsViewTest, MemoryPageShowsBothCharts) {
  fillLibrary();
  openStats();
  click(require("statsTab1"));
  settle(300);
  EXPECT_TRUE(require("memoryPage")->isVisible());
  EXPECT_FALSE(require("heatmapPage")->isVisible());
  // Words: new apple, pear, lecture; learning plum, grape; young melon,
  // peach, lemon, listen; mature mango, kiwi, fig.
  QQuickItem* words = require("memoryChart_单词");
  // The order is new, learning, young, mature. Of twelve words, 2 / 12 = 16.7% is shown as 17%, so
  // these shares are rounded.
  EXPECT_EQ(texts(words, "memoryCount"), (QStringList{"3", "2", "4", "3"}));
  EXPECT_EQ(texts(words, "memoryPercent"), (QStringList{"25%", "17%", "33%", "25%"}));
  QQuickItem* sentences = require("memoryChart_句子");
  // Sentences: ten outside the pool, six young, four mature.
  EXPECT_EQ(texts(sentences, "memoryCount"), (QStringList{"10", "0", "6", "4"}));
  EXPECT_EQ(texts(sentences, "memoryPercent"), (QStringList{"50%", "0%", "30%", "20%"}));
  screenshot("stats_memory");
}

TEST_F(StatsViewTest, ForecastPageEmphasisesTodayAndScalesTheBars) {
  fillLibrary();
  openStats();
  click(require("statsTab2"));
  settle(300);
  QQuickItem* chart = require("predictionChart");
  EXPECT_EQ(texts(chart, "forecastLabel"), (QStringList{"今天", "明天", "5/17", "5/18", "5/19", "5/20", "5/21"}));
  const QStringList counts = texts(chart, "forecastCount");
  ASSERT_EQ(counts.size(), 7);
  QQuickItem* row0 = require("forecastRow0");
  QQuickItem* row3 = require("forecastRow3");
  EXPECT_EQ(findIn(row0, "forecastLabel")->property("color").value<QColor>(), QColor("#58CC02"));
  EXPECT_EQ(findIn(row3, "forecastLabel")->property("color").value<QColor>(), QColor("#777777"));
  // The busiest day fills the track; an empty day keeps a 5 % sliver.
  int busiest = 0;
  // The busiest row is found from the shown counts, which keeps the check valid when the library
  // changes. On a tie the first one wins, which is fine as equal counts get equal bars.
  for (int i = 1; i < 7; ++i) {
    if (counts[i].toInt() > counts[busiest].toInt()) busiest = i;
  }
  QQuickItem* busy = require(QStringLiteral("forecastRow%1").arg(busiest));
  EXPECT_DOUBLE_EQ(findIn(busy, "forecastBar")->width(), findIn(busy, "forecastTrack")->width());
  // Row 3 is 5/18: word offsets jump from 2 to 4 and sentences stop at 2, so nothing is due.
  EXPECT_EQ(counts[3], "0");
  EXPECT_NEAR(findIn(row3, "forecastBar")->width(), findIn(row3, "forecastTrack")->width() * 0.05, 0.01);
  screenshot("stats_forecast");
}

TEST_F(StatsViewTest, GroupSheetFiltersEveryCardAndRefreshReadsAgain) {
  fillLibrary();
  openStats();
  click(require("groupFilterAction"));
  settle();
  QQuickItem* sheet = require("groupSelectorContent");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(texts(sheet, "groupRowName"), (QStringList{"全部", "默认分组", "雅思听力"}));
  // Three names but two subtitles: the row for all groups shows none.
  EXPECT_EQ(texts(sheet, "groupRowSubtitle"), (QStringList{"单词: 10 | 句子: 20", "单词: 2 | 句子: 0"}));
  EXPECT_TRUE(findIn(require("groupRow0"), "groupRowCheck")->isVisible());
  EXPECT_FALSE(findIn(require("groupRow2"), "groupRowCheck")->isVisible());
  screenshot("stats_group_sheet");

  click(require("groupRow2"));
  settle();
  // item() is used because absence is expected here; require() would record a failure.
  EXPECT_EQ(item("groupSelectorContent"), nullptr);
  EXPECT_EQ(text("statsTitle"), "统计 · 雅思听力");
  QQuickItem* overview = require("statsOverviewCard");
  // Three group reviews today against one due word, "lecture"; "listen" is due tomorrow. Neither
  // word has a mature interval, hence 0%.
  EXPECT_EQ(texts(overview, "overviewValue"), (QStringList{"3 / 1", "2", "0", "0%", "0%"}));
  EXPECT_EQ(texts(overview, "streakFlameText"), QStringList{"已经连续学习 2 天"});
  screenshot("stats_group_filtered");

  addLogs(0, 4, "group_ielts");
  click(require("refreshAction"));
  settle(300);
  // Three earlier reviews plus the four just added.
  EXPECT_EQ(texts(require("statsOverviewCard"), "overviewValue").first(), "7 / 1");

  // The filter stays with the state holder when the tab is shown again.
  click(require("navItem0"));
  settle();
  openStats();
  EXPECT_EQ(text("statsTitle"), "统计 · 雅思听力");
}

TEST_F(StatsViewTest, NothingIsCutOffAtTheMinimumSize) {
  fillLibrary();
  openStats();
  resize(_window->minimumWidth(), _window->minimumHeight());
  settle(300);
  QQuickItem* card = require("statsOverviewCard");
  // Maps the lower right corner into the card's coordinates, so an overflow to the right or below
  // is caught; the left and top edges are not compared.
  auto insideCard = [card](QQuickItem* item) {
    const QPointF right = item->mapToItem(card, QPointF(item->width(), item->height()));
    return right.x() <= card->width() && right.y() <= card->height();
  };
  EXPECT_TRUE(insideCard(require("streakFlame")));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(insideCard(require(QStringLiteral("overviewItem%1").arg(i)))) << i;
  QQuickItem* heatmap = require("heatmapCard");
  QQuickItem* grid = require("heatmapGrid");
  EXPECT_LE(grid->mapToItem(heatmap, QPointF(grid->width(), 0)).x(), heatmap->width());
  EXPECT_LE(require("heatmapColumns")->width(), grid->width());
  screenshot("stats_minimum_size");
}

TEST_F(StatsViewTest, AnEmptyLibraryShowsZerosAndNoFolders) {
  openStats();
  // With no words or sentences the rates have a zero denominator and must still read 0%.
  EXPECT_EQ(texts(require("statsOverviewCard"), "overviewValue"), (QStringList{"0 / 0", "0", "0", "0%", "0%"}));
  EXPECT_TRUE(require("noFoldersText")->isVisible());
  EXPECT_EQ(text("noFoldersText"), "暂无音频目录");
  screenshot("stats_empty");
  click(require("statsTab2"));
  settle(300);
  screenshot("stats_empty_forecast");
}

}  // namespace
}  // namespace sonavi
