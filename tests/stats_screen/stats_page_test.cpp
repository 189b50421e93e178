/*
 * Drives the statistics page state against a small store and compares the exact figures and texts
 * it exposes. Tests put records in first and then call open(), because the page computes its
 * figures when it is built and again on a notification or refresh(). The chosen group and the heat
 * map range live in the stats provider, which outlives the page, while folder changes reach the
 * page through the folder provider. Dates are offsets from a fixed today, Wednesday 2024-05-15,
 * unless a test moves the clock. Expected numbers are worked out from the records in SetUp, so
 * adding one there changes many cases.
 */
#include <QSignalSpy>

#include "services/storage/listening_records.h"
#include "stats_screen_fixture.h"

namespace sonavi {
namespace {

using test::await;
using test::StatsScreenTest;

// Two groups, words and sentences of each, a week of reviews and two folders.
class StatsPageTest : public StatsScreenTest {
 protected:
  // The base fixture is set up first since the helpers write into its store. The words cover one
  // item of each memory state, and the second argument is the interval in days that decides the
  // state.
  void SetUp() override {
    StatsScreenTest::SetUp();
    group("default", "默认分组", DateTime::local(2024, 1, 1));
    group("group_a", "雅思", DateTime::local(2024, 2, 1));
    // Kept so that the tests can show a deleted group is neither offered nor named.
    group("group_old", "旧分组", DateTime::local(2024, 1, 15), /*deleted=*/true);

    word("apple", 0, at(0, 9));          // new, due
    word("pear", 25, at(30, 9));         // mature
    word("fig", 1, at(0, 18));           // learning, due later today
    word("plum", 3, at(1, 9), "group_a");  // young, due tomorrow

    folder("f1", "BBC 六分钟英语");
    folder("f2", "TED 演讲");
    file("fa", "f1", 1);
    file("fb", "f1", 2);
    sentence("s1", "fa", true, 30, at(10, 8));             // mature
    sentence("s2", "fa", true, 1, at(1, 8), "group_a");    // learning, due tomorrow
    // The total and mastery rate in the overview leave this sentence out, yet the memory
    // distribution counts it as new and the folder and group counts include it.
    sentence("s3", "fa", false, 0);                        // not in the pool

    log(at(0, 8), "default", "word", "apple");
    log(at(0, 9), "default", "sentence", "s1");
    log(at(0, 9, 30), "group_a", "word", "plum");
    log(at(-1, 20), "default", "word", "pear");
    log(at(-2, 20), "default", "word", "pear");
    // Days 0, -1 and -2 have reviews and days -3 and -4 have none, so the overall streak is 3. For
    // group_a the previous review is five days back, which makes its streak 1.
    log(at(-5, 20), "group_a", "sentence", "s2");
  }
};

TEST_F(StatsPageTest, EveryGroupAwareFigureFollowsTheChosenGroup) {
  struct Case {
    QString groupId;  // "" = every group
    QString title;
    // Reviews done today / items due by now, words, sentences, word mastery, sentence mastery.
    QStringList overview;
    int streak;
    QStringList words, sentences;
    QList<qint64> forecast;
    qint64 reviewsToday;
  };
  // Worked example for every group: three reviews today, and only apple is already due, since fig
  // comes at 18:00. One mature word of four gives 25%, and one mature sentence of the two in the
  // pool gives 50%. The sentence distribution divides by three because it includes s3. The
  // forecast counts whole days: apple and fig today, plum and s2 tomorrow.
  const Case cases[] = {
      {"", "统计 · 全部", {"3 / 1", "4", "2", "25%", "50%"}, 3,
       {"1/25%", "1/25%", "1/25%", "1/25%"}, {"1/33%", "1/33%", "0/0%", "1/33%"}, {2, 2, 0, 0, 0, 0, 0}, 3},
      {"default", "统计 · 默认分组", {"2 / 1", "3", "1", "33%", "100%"}, 3,
       {"1/33%", "1/33%", "0/0%", "1/33%"}, {"1/50%", "0/0%", "0/0%", "1/50%"}, {2, 0, 0, 0, 0, 0, 0}, 2},
      {"group_a", "统计 · 雅思", {"1 / 0", "1", "1", "0%", "0%"}, 1,
       {"0/0%", "0/0%", "1/100%", "0/0%"}, {"0/0%", "1/100%", "0/0%", "0/0%"}, {0, 2, 0, 0, 0, 0, 0}, 1},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupId.toStdString());
    _page->chooseGroup(c.groupId);
    EXPECT_EQ(_page->title(), c.title);
    EXPECT_EQ(overviewValues(), c.overview);
    EXPECT_EQ(_page->streak(), c.streak);
    EXPECT_EQ(memoryTexts(0), c.words);
    EXPECT_EQ(memoryTexts(1), c.sentences);
    ASSERT_EQ(_page->forecastRows().size(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(forecast(i).value("count").toLongLong(), c.forecast[i]) << i;
    EXPECT_EQ(heatmapDay(today()).value("count").toLongLong(), c.reviewsToday);
    // The page uses an empty string for every group, while the provider holds no value at all.
    EXPECT_EQ(_stats->selectedGroupId(), c.groupId.isEmpty() ? std::nullopt : std::optional<QString>(c.groupId));
  }
}

// s1 and s2 belong to different groups but to the same file, so a group filter leaking into these
// figures would change the subtitle after group_a is chosen.
TEST_F(StatsPageTest, FolderFiguresIgnoreTheGroupAndExpandIntoFiles) {
  open();
  ASSERT_TRUE(_page->hasFolders());
  ASSERT_EQ(_page->folderStats().size(), 2);
  const QVariantMap bbc = _page->folderStats().at(0).toMap();
  EXPECT_EQ(bbc.value("name"), "BBC 六分钟英语");
  EXPECT_EQ(bbc.value("subtitle"), "2 个音频 | 句子: 3 | 复习: 2");
  EXPECT_EQ(_page->folderStats().at(1).toMap().value("subtitle"), "0 个音频 | 句子: 0 | 复习: 0");
  EXPECT_FALSE(bbc.value("expanded").toBool());
  // File rows are filled in only while the folder is expanded.
  EXPECT_TRUE(bbc.value("files").toList().isEmpty());

  _page->toggleFolder("f1");
  _page->chooseGroup("group_a");
  const QVariantMap expanded = _page->folderStats().at(0).toMap();
  EXPECT_TRUE(expanded.value("expanded").toBool());
  EXPECT_EQ(expanded.value("subtitle"), "2 个音频 | 句子: 3 | 复习: 2");
  const QVariantList files = expanded.value("files").toList();
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].toMap().value("fileName"), "fa.mp3");
  // 50% is one mature sentence out of the two in the pool; dividing by all three would give 33%.
  EXPECT_EQ(files[0].toMap().value("subtitle"), "句子: 3 | 复习: 2 | 掌握: 50%");
  EXPECT_EQ(files[1].toMap().value("subtitle"), "句子: 0 | 复习: 0 | 掌握: 0%");

  _page->toggleFolder("f1");
  EXPECT_TRUE(_page->folderStats().at(0).toMap().value("files").toList().isEmpty());
}

TEST_F(StatsPageTest, TheAudioCardFollowsTheFolderList) {
  open();
  // Attached after open(), so signals from building the page are not counted.
  QSignalSpy rebuilt(_page.get(), &StatsPageState::rebuilt);
  _folders->createFolder("新目录");
  EXPECT_EQ(_page->folderStats().size(), 3);
  _folders->deleteFolderWithContents("f2");
  QStringList names;
  for (const QVariant& row : _page->folderStats()) names << row.toMap().value("name").toString();
  // Sorted so that the check does not depend on the order of the rows.
  names.sort();
  EXPECT_EQ(names, (QStringList{"BBC 六分钟英语", "新目录"}));
  EXPECT_EQ(rebuilt.count(), 0) << "a folder change recomputes only the audio card";
}

TEST_F(StatsPageTest, GroupSheetListsLiveGroupsWithCountsAndMarksTheChoice) {
  open();
  // The answer is queued before the flow starts, because the fake host hands it over when the
  // sheet is shown.
  _host.dialogAnswers.push_back(QVariantMap{{"groupId", "group_a"}});
  await(_page->groupSelectorFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "GroupSelectorSheet");
  // These rows were captured as the sheet opened, before the answer was applied, which is why the
  // "全部" row is still the selected one.
  const QVariantList rows = _host.dialogs[0].arguments.value("rows").toList();
  ASSERT_EQ(rows.size(), 3) << "the deleted group is not offered";
  struct Row {
    QString groupId, name, subtitle;
    bool isDefault, selected;
  };
  const Row expected[] = {
      {"", "全部", "", false, true},
      {"default", "默认分组", "单词: 3 | 句子: 2", true, false},
      {"group_a", "雅思", "单词: 1 | 句子: 1", false, false},
  };
  for (int i = 0; i < 3; ++i) {
    const QVariantMap row = rows[i].toMap();
    EXPECT_EQ(row.value("groupId").toString(), expected[i].groupId) << i;
    EXPECT_EQ(row.value("name").toString(), expected[i].name) << i;
    EXPECT_EQ(row.value("subtitle").toString(), expected[i].subtitle) << i;
    EXPECT_EQ(row.value("isAll").toBool(), i == 0) << i;
    EXPECT_EQ(row.value("isDefault").toBool(), expected[i].isDefault) << i;
    EXPECT_EQ(row.value("selected").toBool(), expected[i].selected) << i;
  }
  EXPECT_EQ(_page->title(), "统计 · 雅思");
  EXPECT_EQ(_stats->selectedGroupId(), std::optional<QString>("group_a"));

  // The next sheet marks the group; closing it changes nothing.
  await(_page->groupSelectorFlow());
  // No answer was queued for this second sheet, which stands for the user closing it. A closed
  // sheet must stay distinct from an answer with an empty groupId, which selects every group.
  const QVariantList again = _host.dialogs[1].arguments.value("rows").toList();
  EXPECT_FALSE(again[0].toMap().value("selected").toBool());
  EXPECT_TRUE(again[2].toMap().value("selected").toBool());
  EXPECT_EQ(_page->title(), "统计 · 雅思");
  EXPECT_EQ(_stats->selectedGroupId(), std::optional<QString>("group_a"));

  // "全部" goes back to every group.
  _host.dialogAnswers.push_back(QVariantMap{{"groupId", ""}});
  await(_page->groupSelectorFlow());
  EXPECT_EQ(_page->title(), "统计 · 全部");
  EXPECT_EQ(_stats->selectedGroupId(), std::nullopt);
  EXPECT_EQ(overviewValues().at(1), "4");
}

// Every group is already the choice after open(), so the first call changes nothing. Of the two
// calls with "default" only the first is a change, hence one signal.
TEST_F(StatsPageTest, ChoosingTheSameGroupDoesNotNotifyTheStateHolder) {
  open();
  QSignalSpy notified(_stats.get(), &StatsProvider::changed);
  _page->chooseGroup("");
  EXPECT_EQ(notified.count(), 0);
  _page->chooseGroup("default");
  _page->chooseGroup("default");
  EXPECT_EQ(notified.count(), 1);
}

TEST_F(StatsPageTest, TitleSaysAllForAMissingOrDeletedGroup) {
  for (const QString id : {"no_such_group", "group_old"}) {
    // Set on the provider before the page exists, so the page has to look the name up itself and
    // fall back when no live group matches.
    _stats->setSelectedGroupId(id);
    open();
    EXPECT_EQ(_page->selectedGroupName(), "全部") << id.toStdString();
    EXPECT_EQ(_page->title(), "统计 · 全部");
  }
}

TEST_F(StatsPageTest, AScreenBuiltAgainNamesTheGroupTheFiguresAreFilteredBy) {
  // The first page goes away with its own state; the choice survives because the provider holds
  // it.
  open().chooseGroup("group_a");
  open();  // the tab shown again builds a new screen
  EXPECT_EQ(_page->title(), "统计 · 雅思");
  EXPECT_EQ(overviewValues().at(1), "1");
}

TEST_F(StatsPageTest, RefreshReadsTheStoreAgain) {
  open();
  log(at(0, 10), "default", "word", "fig");
  word("kiwi", 22, at(40, 9));
  EXPECT_EQ(overviewValues().at(0), "3 / 1") << "nothing is re-read without a notification";
  QSignalSpy rebuilt(_page.get(), &StatsPageState::rebuilt);
  _page->refresh();
  EXPECT_EQ(rebuilt.count(), 1);
  // The new log raises today's reviews to 4. The due count stays at 1 because kiwi is due in 40
  // days. With an interval of 22 kiwi is mature, so together with pear the rate is 2 of 5, or 40%.
  EXPECT_EQ(overviewValues(), (QStringList{"4 / 1", "5", "2", "40%", "50%"}));
  EXPECT_EQ(heatmapDay(today()).value("count").toLongLong(), 4);
}

// Both ranges include today, so 90 days run from offset -89 to 0 and 360 days from -359 to 0.
TEST_F(StatsPageTest, HeatmapRangeTogglesBetweenThreeMonthsAndAYearOf360Days) {
  log(at(-359, 12));  // the oldest day shown with the full year
  log(at(-362, 12));  // in the year's data, but not shown
  log(at(-89, 12));   // the oldest day of three months
  open();
  EXPECT_EQ(_page->heatmapRangeText(), "3个月");
  EXPECT_EQ(_page->heatmapMonths(), 3);
  QVariantList days = heatmapDays();
  ASSERT_EQ(days.size(), 90);
  EXPECT_EQ(days.first().toMap().value("date"), today().addDays(-89).toString(Qt::ISODate));
  EXPECT_EQ(days.first().toMap().value("count").toLongLong(), 1);
  EXPECT_EQ(days.last().toMap().value("date"), today().toString(Qt::ISODate));

  _page->toggleHeatmapRange();
  EXPECT_TRUE(_stats->isFullYearRange());
  EXPECT_EQ(_page->heatmapRangeText(), "全年");
  EXPECT_EQ(_page->heatmapMonths(), 12);
  days = heatmapDays();
  ASSERT_EQ(days.size(), 360);
  EXPECT_EQ(days.first().toMap().value("date"), today().addDays(-359).toString(Qt::ISODate));
  qint64 total = 0;
  for (const QVariant& d : days) total += d.toMap().value("count").toLongLong();
  // Six reviews from SetUp plus those at -359 and -89.
  EXPECT_EQ(total, 6 + 2) << "the review 362 days ago is not shown";

  _page->toggleHeatmapRange();
  EXPECT_EQ(_page->heatmapRangeText(), "3个月");
  EXPECT_EQ(heatmapDays().size(), 90);
}

TEST_F(StatsPageTest, HeatmapWeeksStartOnSundayWithTheFirstAndLastColumnsPartlyEmpty) {
  open();
  // 90 days ending Wednesday 2024-05-15 start on Friday 2024-02-16.
  const QVariantList weeks = _page->heatmapWeeks();
  // Two days in the first column, twelve full weeks and four days in the last: 2 + 84 + 4 = 90,
  // spread over 14 columns.
  ASSERT_EQ(weeks.size(), 14);
  // Returns the row numbers that hold a real day. Every column has seven cells, with the ones
  // outside the range flagged as empty, so a row number always means the same weekday.
  auto filledRows = [](const QVariant& column) {
    QList<int> rows;
    const QVariantList cells = column.toList();
    EXPECT_EQ(cells.size(), 7);
    for (int r = 0; r < cells.size(); ++r) {
      if (!cells[r].toMap().value("empty").toBool()) rows << r;
    }
    return rows;
  };
  EXPECT_EQ(filledRows(weeks.first()), (QList<int>{5, 6}));
  EXPECT_EQ(weeks.first().toList()[5].toMap().value("date"), "2024-02-16");
  EXPECT_EQ(filledRows(weeks[1]), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(weeks[1].toList()[0].toMap().value("date"), "2024-02-18");
  EXPECT_EQ(filledRows(weeks.last()), (QList<int>{0, 1, 2, 3}));
  EXPECT_EQ(weeks.last().toList()[3].toMap().value("date"), "2024-05-15");
  EXPECT_EQ(_page->heatmapWeekdayLabels(), (QStringList{"日", "一", "二", "三", "四", "五", "六"}));
}

TEST_F(StatsPageTest, HeatmapCellsAreShadedByCountWithTheirTooltip) {
  // Counts on both sides of each shade limit: up to 5, 6 to 10, 11 to 20, and 21 or more. The
  // offsets avoid days 0, -1, -2 and -5, where SetUp already logs reviews that would add to the
  // count.
  const struct {
    int offset, reviews;
    QString color;
  } cases[] = {{-3, 5, "#9BE9A8"}, {-4, 6, "#40C463"}, {-6, 10, "#40C463"}, {-7, 11, "#30A14E"},
               {-8, 20, "#30A14E"}, {-9, 21, "#216E39"}, {-10, 0, "#EBEDF0"}};
  for (const auto& c : cases) {
    for (int i = 0; i < c.reviews; ++i) log(at(c.offset, 12, i));
  }
  open();
  for (const auto& c : cases) {
    const QDate date = today().addDays(c.offset);
    const QVariantMap cell = heatmapDay(date);
    EXPECT_EQ(cell.value("color").toString(), c.color) << c.reviews;
    EXPECT_EQ(cell.value("tooltip").toString(),
              QStringLiteral("%1-%2-%3: %4 次").arg(date.year()).arg(date.month()).arg(date.day()).arg(c.reviews));
  }
  // Month and day are written without leading zeros, unlike the ISO dates in the cells.
  EXPECT_EQ(heatmapDay(QDate(2024, 5, 3)).value("tooltip"), "2024-5-3: 0 次");
  EXPECT_EQ(_page->heatmapLegendColors(), (QStringList{"#EBEDF0", "#9BE9A8", "#40C463", "#30A14E", "#216E39"}));
}

TEST_F(StatsPageTest, ForecastLabelsTodayAndTomorrowAndEmphasisesToday) {
  open();
  const QStringList labels = {"今天", "明天", "5/17", "5/18", "5/19", "5/20", "5/21"};
  for (int i = 0; i < 7; ++i) {
    const QVariantMap row = forecast(i);
    EXPECT_EQ(row.value("label").toString(), labels[i]);
    EXPECT_EQ(row.value("isToday").toBool(), i == 0);
    EXPECT_EQ(row.value("textColor").toString(), i == 0 ? "#58CC02" : "#777777");
    EXPECT_EQ(row.value("barColor").toString(), i == 0 ? "#58CC02" : "#D7FFB8");
  }
  // Today and tomorrow both have two items due, so each is the busiest day and gets a full bar.
  EXPECT_DOUBLE_EQ(forecast(0).value("fraction").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(forecast(1).value("fraction").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(forecast(2).value("fraction").toDouble(), 0.05) << "an empty day keeps a sliver";

  // Today now has three items due against two tomorrow. Today sets the scale, and tomorrow's bar
  // shrinks to 2/3.
  word("grape", 2, at(0, 20));
  _page->refresh();
  EXPECT_DOUBLE_EQ(forecast(1).value("fraction").toDouble(), 2.0 / 3.0);
}

TEST_F(StatsScreenTest, ForecastLabelsRollOverTheMonthEnd) {
  // The clock is moved before open() because the labels are derived from today's date when the
  // page is built. 29 and 30 April take the two worded labels, so the first numeric one is already
  // in May.
  setLocalNow(2024, 4, 29);
  open();
  QStringList labels;
  for (const QVariant& row : _page->forecastRows()) labels << row.toMap().value("label").toString();
  EXPECT_EQ(labels, (QStringList{"今天", "明天", "5/1", "5/2", "5/3", "5/4", "5/5"}));
}

TEST_F(StatsScreenTest, AnEmptyLibraryShowsZerosAndNoFolders) {
  open();
  EXPECT_EQ(_page->title(), "统计 · 全部");
  // With no words or sentences the rates have a zero total and must still read 0%.
  EXPECT_EQ(overviewValues(), (QStringList{"0 / 0", "0", "0", "0%", "0%"}));
  QStringList labels;
  for (const QVariant& item : _page->overviewItems()) labels << item.toMap().value("label").toString();
  EXPECT_EQ(labels, (QStringList{"复习进度", "单词总数", "句子总数", "单词掌握率", "句子掌握率"}));
  EXPECT_EQ(_page->streak(), 0);
  EXPECT_FALSE(_page->hasFolders());
  EXPECT_EQ(memoryTexts(0), (QStringList{"0/0%", "0/0%", "0/0%", "0/0%"}));
  EXPECT_EQ(memoryTexts(1), (QStringList{"0/0%", "0/0%", "0/0%", "0/0%"}));
  ASSERT_EQ(_page->forecastRows().size(), 7);
  for (const QVariant& row : _page->forecastRows()) EXPECT_DOUBLE_EQ(row.toMap().value("fraction").toDouble(), 0.05);
  for (const QVariant& day : heatmapDays()) EXPECT_EQ(day.toMap().value("color"), "#EBEDF0");
  // Without any group in the store the sheet still offers its "全部" row.
  ASSERT_EQ(_page->groupSheetRows().size(), 1);
  EXPECT_TRUE(_page->groupSheetRows()[0].toMap().value("selected").toBool());
}

TEST_F(StatsScreenTest, HeatmapCountsEveryCalendarDayAcrossASummerTimeChange) {
  // America/St_Johns moves its clocks on 2024-03-10 and 2024-11-03; in other
  // zones this is an ordinary range.
  log(at(-1, 12));
  // Half an hour after midnight and, below, half an hour before it, on either side of the 23-hour
  // day. Going back 24 hours from midnight on 11 March would land at 23:00 on 9 March and skip the
  // 10th, so days have to be stepped by calendar date.
  log(DateTime::local(2024, 3, 11, 0, 30).toUtc());
  log(DateTime::local(2024, 3, 9, 23, 30).toUtc());
  open();
  const QVariantList days = heatmapDays();
  ASSERT_EQ(days.size(), 90);
  for (int i = 0; i < days.size(); ++i) {
    EXPECT_EQ(days[i].toMap().value("date").toString(), today().addDays(i - 89).toString(Qt::ISODate)) << i;
  }
  EXPECT_EQ(heatmapDay(QDate(2024, 3, 11)).value("count").toLongLong(), 1);
  EXPECT_EQ(heatmapDay(QDate(2024, 3, 9)).value("count").toLongLong(), 1);
  EXPECT_EQ(heatmapDay(today().addDays(-1)).value("count").toLongLong(), 1);
}

TEST_F(StatsPageTest, TabIndexStaysWithinTheThreePages) {
  open();
  EXPECT_EQ(_page->tabLabels(), (QStringList{"学习热图", "记忆分布", "复习预测"}));
  QSignalSpy changed(_page.get(), &StatsPageState::tabIndexChanged);
  _page->setTabIndex(2);
  _page->setTabIndex(3);
  // Out-of-range values are ignored rather than clamped: clamping -1 would move the index to 0 and
  // emit a second signal.
  _page->setTabIndex(-1);
  EXPECT_EQ(_page->tabIndex(), 2);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(StatsPageTest, AClosedScreenIgnoresTheSheetsLateAnswer) {
  open();
  // The host keeps the answer back, so the flow is still waiting when the page is destroyed.
  _host.holdAnswers = true;
  _page->showGroupSelector();
  ASSERT_EQ(_host.heldCount(), 1u);
  _page.reset();
  _host.release(QVariantMap{{"groupId", "group_a"}});
  // Gives a continuation that was queued by the release a chance to run before the check. The
  // provider is still alive, so a late write to it would be seen here.
  QCoreApplication::processEvents();
  EXPECT_EQ(_stats->selectedGroupId(), std::nullopt);
}

}  // namespace
}  // namespace sonavi

namespace sonavi::test {
namespace {

// Listening time: the card's two figures and the heat map's switch to minutes.
TEST_F(StatsScreenTest, TheListeningCardAndTheHeatMapInMinutes) {
  // Durations are stored in milliseconds. The week's figure is 25 + 70 = 95 minutes, or 1 hour 35.
  // Sunday the 12th is left out because this week starts on Monday, although the heat map columns
  // start on Sunday.
  storage().listening().add(QDate(2024, 5, 15), 25 * 60'000);
  storage().listening().add(QDate(2024, 5, 13), 70 * 60'000);  // this week's Monday
  storage().listening().add(QDate(2024, 5, 12), 15 * 60'000);  // last week
  StatsPageState& page = open();
  EXPECT_EQ(page.listeningTodayText(), QStringLiteral("25 分钟"));
  EXPECT_EQ(page.listeningWeekText(), QStringLiteral("1 小时 35 分钟"));
  EXPECT_EQ(page.heatmapKindText(), QStringLiteral("复习次数"));

  // Reads the weeks afresh on every call, since switching the kind changes the cells. If the date
  // is not found the map is empty and the text checks fail.
  const auto lastCell = [&] {
    const QVariantList weeks = page.heatmapWeeks();
    QVariantMap found;
    for (const QVariant& column : weeks) {
      for (const QVariant& cell : column.toList()) {
        if (cell.toMap().value(QStringLiteral("date")).toString() == QStringLiteral("2024-05-15")) found = cell.toMap();
      }
    }
    return found;
  };
  EXPECT_EQ(lastCell().value(QStringLiteral("tooltip")).toString(), QStringLiteral("2024-5-15: 0 次"));
  page.toggleHeatmapKind();
  EXPECT_EQ(page.heatmapKindText(), QStringLiteral("听力分钟"));
  EXPECT_EQ(lastCell().value(QStringLiteral("tooltip")).toString(), QStringLiteral("2024-5-15: 25 分钟"));
  // Minutes have their own shade limits: 25 as a review count would fall in the darkest shade,
  // #216E39.
  EXPECT_EQ(lastCell().value(QStringLiteral("color")).toString(), QStringLiteral("#30A14E")) << "21–40 minutes";
}

}  // namespace
}  // namespace sonavi::test
