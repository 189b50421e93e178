/*
 * Checks the points tab from single rows up to whole sessions against the fixture's service. The
 * first tests need no service: they turn one transaction into display text and compute the date
 * filters under a fixed clock and, once, a fixed time zone. The others place a tab on top of a
 * balance provider that reads and writes the "balance_cache" box. The provider holds the list, the
 * filters and the loading flags and outlives the tab, so closing a tab, replacing the provider and
 * stopping the service each show where a value comes from.
 */
#include <memory>

#include "account_fixture.h"
#include "providers/balance_provider.h"
#include "services/storage/storage_service.h"
#include "support/fixed_clock.h"
#include "screens/account/points_account_tab.h"

namespace sonavi::test {
namespace {

// Builds the time from local fields and stores it as UTC, so the row reads "2024-03-07 09:05" in
// whatever zone the test runs. Without a note argument the entry has none.
BalanceTransaction entry(std::optional<TransType> type, std::int64_t points, std::optional<QString> note = {}) {
  BalanceTransaction t;
  t.id = 7;
  t.transDate = DateTime::local(2024, 3, 7, 9, 5).toUtc();
  t.transType = type;
  t.transPoints = points;
  t.balanceAfter = 42;
  t.transNote = note;
  return t;
}

TEST(PointsRow, ShowsSignColourTypeNoteDateAndBalance) {
  struct Case {
    std::optional<TransType> type;
    std::int64_t points;
    const char* label;
    const char* icon;
    const char* pointsText;
    const char* colour;
  };
  // Sign and colour follow the number, not the type: only values above zero get a plus and green,
  // so a gift of 0 shows "0" in red. An entry without a type falls back to "其他".
  const Case cases[] = {
      {TransType::purchase, 5, "购买", "add_circle_outline", "+5", "#58CC02"},
      {TransType::asr, -10, "音频识别", "record_voice_over", "-10", "#FF4B4B"},
      {TransType::gift, 0, "赠送", "card_giftcard", "0", "#FF4B4B"},
      {TransType::asrRefund, 3, "音频识别退款", "undo", "+3", "#58CC02"},
      {TransType::refund, -1, "退款扣除", "remove_circle_outline", "-1", "#FF4B4B"},
      {std::nullopt, 2, "其他", "help_outline", "+2", "#58CC02"},
  };
  for (const Case& c : cases) {
    const QVariantMap row = PointsAccountTabState::rowFor(entry(c.type, c.points));
    EXPECT_EQ(row.value("label").toString(), QString::fromUtf8(c.label));
    EXPECT_EQ(row.value("icon").toString(), c.icon);
    EXPECT_EQ(row.value("pointsText").toString(), c.pointsText);
    EXPECT_EQ(row.value("pointsColor").toString(), c.colour);
    EXPECT_EQ(row.value("dateText").toString(), "2024-03-07 09:05");
    EXPECT_EQ(row.value("balanceText").toString(), "余额 42");
    // An absent note becomes an empty string, not an invalid value the view would have to handle.
    EXPECT_EQ(row.value("note").toString(), "");
  }
  EXPECT_EQ(PointsAccountTabState::rowFor(entry(TransType::asr, -3, QString("lesson.mp3"))).value("note").toString(),
            "lesson.mp3");
}

TEST(PointsDateRanges, FollowTheLocalCalendarWithMondayWeeks) {
  // Wednesday 15 January 2025, 10:30 local time.
  FixedClock clock(DateTime::local(2025, 1, 15, 10, 30).toUtc());
  // The position in this list is what the date sheet returns as its answer, so the order matters
  // as much as the labels.
  const auto options = PointsAccountTabState::dateRangeOptions();
  QStringList labels;
  for (const auto& o : options) labels << o.label;
  EXPECT_EQ(labels, QStringList({"全部时间", "今天", "昨天", "本周", "上周", "本月", "上月", "今年", "去年"}));
  EXPECT_FALSE(options[0].range.has_value());

  const DateTime now = DateTime::local(2025, 1, 15, 10, 30);
  struct Case {
    int index;
    DateTime start;
    DateTime end;
  };
  // Periods still running end at the present moment; finished ones end one microsecond before the
  // next begins, so neighbours never share an instant. Last week, for example, runs from Monday 6
  // January 00:00 to just before Monday 13 January 00:00. Last month and last year both cross into
  // 2024.
  const Case cases[] = {
      {1, DateTime::local(2025, 1, 15), now},
      {2, DateTime::local(2025, 1, 14), DateTime::local(2025, 1, 15).addMicros(-1)},
      {3, DateTime::local(2025, 1, 13), now},
      {4, DateTime::local(2025, 1, 6), DateTime::local(2025, 1, 13).addMicros(-1)},
      {5, DateTime::local(2025, 1, 1), now},
      {6, DateTime::local(2024, 12, 1), DateTime::local(2025, 1, 1).addMicros(-1)},
      {7, DateTime::local(2025, 1, 1), now},
      {8, DateTime::local(2024, 1, 1), DateTime::local(2025, 1, 1).addMicros(-1)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(options[c.index].range.has_value()) << c.index;
    EXPECT_EQ(options[c.index].range->start.micros, c.start.micros) << options[c.index].label.toStdString();
    EXPECT_EQ(options[c.index].range->end.micros, c.end.micros) << options[c.index].label.toStdString();
  }
}

TEST(PointsDateRanges, ASundayBelongsToTheWeekThatBeganOnMonday) {
  FixedClock clock(DateTime::local(2025, 1, 19, 8, 0).toUtc());
  const auto options = PointsAccountTabState::dateRangeOptions();
  // 19 January 2025 is a Sunday, so the week starts six days back, on the 13th. Counting weeks
  // from Sunday would give the 19th itself.
  EXPECT_EQ(options[3].range->start.micros, DateTime::local(2025, 1, 13).micros);
}

// Sets TZ for this process while it lives.
class ZoneGuard {
 public:
  // Whether TZ was set is kept apart from its value, because qgetenv returns an empty array both
  // for an unset variable and for an empty one. tzset makes the C library read the new value.
  explicit ZoneGuard(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  // An unset TZ is removed again rather than set to empty, since the two can mean different zones.
  // The second tzset is needed so that later tests in this process get the old zone back.
  ~ZoneGuard() {
    if (_had) {
      qputenv("TZ", _old);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }

 private:
  bool _had;
  QByteArray _old;
};

TEST(PointsDateRanges, CountWholeCalendarDaysAcrossSummerTime) {
  // St. John's moved its clocks on 10 March and 3 November 2024: those days
  // had 23 and 25 hours. Both mornings are Mondays.
  ZoneGuard zone("America/St_Johns");
  // Proves that the zone took effect: winter time there is 3 h 30 min behind UTC, or -12600
  // seconds. On a system without the zone's data the test stops here instead of comparing days of
  // another zone.
  ASSERT_EQ(DateTime::utc(2024, 1, 15, 12).toLocal().toQDateTime().offsetFromUtc(), -(3 * 3600 + 1800));
  struct Case {
    DateTime now;
    DateTime yesterday;
    DateTime lastMonday;
  };
  // These local times must be built while the guard is active. Stepping back 24 hours from
  // midnight would miss the start of yesterday both times: from 11 March it lands on 9 March
  // 23:00, from 4 November on 3 November 01:00.
  const Case cases[] = {
      {DateTime::local(2024, 3, 11, 10), DateTime::local(2024, 3, 10), DateTime::local(2024, 3, 4)},
      {DateTime::local(2024, 11, 4, 10), DateTime::local(2024, 11, 3), DateTime::local(2024, 10, 28)},
  };
  for (const Case& c : cases) {
    FixedClock clock(c.now.toUtc());
    const auto options = PointsAccountTabState::dateRangeOptions();
    const DateTime today = DateTime::local(c.now.year(), c.now.month(), c.now.day());
    EXPECT_EQ(options[2].range->start.micros, c.yesterday.micros) << c.now.toIsoString().toStdString();
    EXPECT_EQ(options[2].range->end.micros, today.addMicros(-1).micros);
    // Today is a Monday in both cases, so this week starts today and last week ends at the same
    // instant as yesterday.
    EXPECT_EQ(options[3].range->start.micros, today.micros);
    EXPECT_EQ(options[4].range->start.micros, c.lastMonday.micros) << c.now.toIsoString().toStdString();
    EXPECT_EQ(options[4].range->end.micros, today.addMicros(-1).micros);
  }
}

class PointsTabTest : public AccountTest {
 protected:
  // The base comes first because the provider is built on a storage box that has to be open by
  // then.
  void SetUp() override {
    AccountTest::SetUp();
    _provider = std::make_unique<BalanceProvider>(nullptr, &box("balance_cache"));
  }
  // Takes things down in reverse order of use: the tab points to the provider, and the provider
  // refers to a box owned by the base fixture's storage.
  void TearDown() override {
    _tab.reset();
    _provider.reset();
    AccountTest::TearDown();
  }
  // Opens the page as its view does; unless told otherwise, waits until
  // what the opening asked the service for has come.
  PointsAccountTabState& open(bool settle = true) {
    _tab = std::make_unique<PointsAccountTabState>();
    _tab->setDialogHost(&_host);
    _tab->setBalanceProvider(_provider.get());
    // Comes after the provider is set, because this call reads the cache through it and also
    // starts the first request.
    _tab->loadFromCache();
    if (settle) EXPECT_TRUE(spinUntil([&] { return idle(); }));
    return *_tab;
  }
  // Purchases of 1..n points on the logged-in account.
  void grant(int n) {
    // Signs in with the token from the stored settings, so logIn must have run before.
    service::test::ApiSession api(service(), storage().getSettings()->token.value_or("").toStdString());
    // The points add up to n(n+1)/2, so grant(3) adds 6 to the balance. A failed assertion here
    // leaves only this helper; the calling test goes on.
    for (int i = 1; i <= n; ++i) {
      const auto result = api.post("/__test/grant", {{"points", i}});
      ASSERT_TRUE(result && result->status == 200);
    }
  }
  // Covers the first page and later pages alike. It is only useful as a wait condition once a
  // request has begun: polled earlier, it is true at once.
  bool idle() const { return !_provider->isLoading() && !_provider->isLoadingMore(); }
  QStringList labels() const {
    QStringList list;
    for (const QVariant& row : _tab->rows()) list << row.toMap().value("label").toString();
    return list;
  }

  // Declared before the tab, so it is also destroyed after it.
  std::unique_ptr<BalanceProvider> _provider;
  std::unique_ptr<PointsAccountTabState> _tab;
};

TEST_F(PointsTabTest, RefreshPagesOnScrollAndStopsAtTheTotal) {
  logIn("learner@example.com");
  grant(24);  // with the welcome gift: 25 entries
  PointsAccountTabState& tab = open();
  run(tab.refreshFlow());
  // 100 welcome points plus 1 + 2 + ... + 24 = 300 make 400. The balance covers the whole account,
  // while the list holds only its first page of 20.
  EXPECT_EQ(tab.balanceText(), QString::number(100 + 24 * 25 / 2));
  EXPECT_EQ(tab.rows().size(), 20);

  // Far from the end nothing is asked; within 200 of it the next page comes.
  tab.onScroll(100, 1000);
  EXPECT_TRUE(idle());
  // 199 remain below this position, just inside the limit of 200; the call before left 900.
  tab.onScroll(801, 1000);
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(tab.rows().size(), 25);
  EXPECT_FALSE(_provider->hasMore());
  // The page number is kept because a further request that brought no rows would not show in the
  // row count.
  const std::int64_t page = _provider->currentPage();
  tab.onScroll(1000, 1000);
  EXPECT_TRUE(idle());
  EXPECT_EQ(_provider->currentPage(), page);
}

TEST_F(PointsTabTest, AFirstOpenWithNothingCachedLoadsByItself) {
  logIn("learner@example.com");
  grant(2);
  // Does not wait, since the spinner is visible only until the first answer arrives.
  PointsAccountTabState& tab = open(false);
  EXPECT_TRUE(tab.showSpinnerOnly());
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(tab.balanceText(), "103");
  // Newest entries come first, so the welcome gift is last.
  EXPECT_EQ(labels(), QStringList({"购买", "购买", "赠送"}));
}

TEST_F(PointsTabTest, APageOpenedAgainNamesTheFiltersItsListIsUnder) {
  logIn("learner@example.com");
  grant(2);
  {
    PointsAccountTabState& tab = open();
    ASSERT_EQ(tab.rows().size(), 3);
    // Answers are used up in the order the dialogs open, each being a row index in its sheet.
    _host.dialogAnswers = {QVariant(2), QVariant(1)};  // "昨天", then "赠送"
    run(tab.dateRangeDialogFlow());
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    run(tab.typeFilterDialogFlow());
    ASSERT_TRUE(spinUntil([&] { return idle(); }));
    ASSERT_TRUE(tab.isEmpty()) << "nothing was given yesterday";
  }
  // Only the tab goes. The provider keeps the filters, and the next tab has to take its labels
  // from there.
  _tab.reset();

  PointsAccountTabState& tab = open();
  EXPECT_EQ(tab.dateRangeLabel(), "昨天");
  EXPECT_EQ(tab.typeLabel(), "赠送");
  EXPECT_TRUE(tab.isEmpty()) << "the list stays under its filters";
  // With no answers queued the sheet counts as dismissed, so it can be opened just to see which
  // row it marks.
  _host.dialogAnswers.clear();
  run(tab.dateRangeDialogFlow());
  EXPECT_TRUE(_host.dialogs.back().arguments.value("rows").toList()[2].toMap().value("selected").toBool());

  // Back to every date and type: the whole history again.
  _host.dialogAnswers = {QVariant(0), QVariant(0)};
  run(tab.dateRangeDialogFlow());
  run(tab.typeFilterDialogFlow());
  // Two filter changes each start a load, so being idle is not enough; the wait also asks for the
  // full list.
  ASSERT_TRUE(spinUntil([&] { return idle() && tab.rows().size() == 3; }));
  EXPECT_EQ(tab.dateRangeLabel(), "全部时间");
  EXPECT_EQ(tab.typeLabel(), "全部类型");
}

TEST_F(PointsTabTest, AnotherAccountNeverSeesThePreviousOnesPoints) {
  logIn("first@example.com");
  grant(3);
  {
    PointsAccountTabState& tab = open();
    ASSERT_EQ(tab.rows().size(), 4);
    ASSERT_EQ(tab.balanceText(), "106");
  }
  _tab.reset();

  // No tab is open at this point, so it is the provider itself that must drop its data when the
  // login ends.
  run(AuthService::instance().logout());
  EXPECT_EQ(_provider->balance(), 0);
  EXPECT_TRUE(_provider->transactions().empty());

  logIn("second@example.com");
  PointsAccountTabState& tab = open();
  EXPECT_EQ(tab.balanceText(), "100");
  EXPECT_EQ(labels(), QStringList({"赠送"}));
}

TEST_F(PointsTabTest, ACacheLeftByAnotherAccountIsNotShownAfterARestart) {
  logIn("first@example.com");
  grant(3);
  ASSERT_EQ(open().rows().size(), 4);
  _tab.reset();
  // The next account logs in over the first without a logout, then the
  // program starts again with the service out of reach.
  logIn("second@example.com");
  // The provider refers to the box that reopening the storage replaces, so it has to go first and
  // be built anew afterwards.
  _provider.reset();
  reopen();
  _provider = std::make_unique<BalanceProvider>(nullptr, &box("balance_cache"));
  // Stopped before the tab opens, so the service cannot fill the list and hide what the cache
  // delivered.
  stopService();
  PointsAccountTabState& tab = open();
  EXPECT_TRUE(tab.isEmpty());
  EXPECT_EQ(tab.balanceText(), "0");
  // The error takes the whole view only because there are no rows; with cached rows the list would
  // stay.
  EXPECT_TRUE(tab.showErrorOnly());
}

TEST_F(PointsTabTest, TheCacheIsShownBeforeAnyRequest) {
  logIn("learner@example.com");
  grant(3);
  {
    PointsAccountTabState& tab = open();
    run(tab.refreshFlow());
    ASSERT_EQ(tab.rows().size(), 4);
  }
  _tab.reset();
  // A new provider starts with nothing in memory, so the rows below can only have been read from
  // the box.
  _provider = std::make_unique<BalanceProvider>(nullptr, &box("balance_cache"));
  stopService();  // the service is gone: what shows comes from the cache
  PointsAccountTabState& tab = open();
  EXPECT_EQ(tab.rows().size(), 4);
  EXPECT_EQ(tab.balanceText(), "106");
  EXPECT_FALSE(tab.showErrorOnly());
  EXPECT_EQ(labels().count("购买"), 3);
}

TEST_F(PointsTabTest, TheTypeSheetFiltersAndLeavesTheCacheUnfiltered) {
  logIn("learner@example.com");
  grant(2);
  PointsAccountTabState& tab = open();
  run(tab.refreshFlow());
  ASSERT_EQ(tab.rows().size(), 3);

  _host.dialogAnswers = {QVariant(1)};  // "赠送"
  run(tab.typeFilterDialogFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  const QVariantList rows = _host.dialogs[0].arguments.value("rows").toList();
  // One row for all types and one for each of the five types.
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0].toMap().value("label").toString(), "全部类型");
  EXPECT_TRUE(rows[0].toMap().value("selected").toBool());
  EXPECT_EQ(rows[5].toMap().value("label").toString(), "退款扣除");
  // The list empties at once and the filtered first page follows.
  EXPECT_TRUE(tab.isEmpty());
  EXPECT_EQ(tab.typeLabel(), "赠送");
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(labels(), QStringList({"赠送"}));

  // A second provider on the same box reads what is stored at this moment. Three entries show that
  // the filtered list of one was not written over them.
  BalanceProvider fromCache(nullptr, &box("balance_cache"));
  fromCache.loadFromCache();
  EXPECT_EQ(fromCache.transactions().size(), 3u);

  // The sheet marks the chosen type; "全部类型" brings every entry back.
  _host.dialogAnswers = {QVariant(0)};
  run(tab.typeFilterDialogFlow());
  // The sheet was filled when it opened, so it still marks the type that this answer then
  // replaces.
  EXPECT_TRUE(_host.dialogs[1].arguments.value("rows").toList()[1].toMap().value("selected").toBool());
  ASSERT_TRUE(spinUntil([&] { return idle() && tab.rows().size() == 3; }));
  EXPECT_EQ(tab.typeLabel(), "全部类型");
}

TEST_F(PointsTabTest, TheDateSheetNamesTheChoiceAndDismissingKeepsIt) {
  logIn("learner@example.com");
  PointsAccountTabState& tab = open();
  EXPECT_EQ(tab.dateRangeLabel(), "全部时间");
  _host.dialogAnswers = {QVariant(1)};
  run(tab.dateRangeDialogFlow());
  EXPECT_EQ(tab.dateRangeLabel(), "今天");
  ASSERT_TRUE(_provider->dateRange().has_value());
  ASSERT_TRUE(spinUntil([&] { return idle(); }));
  EXPECT_EQ(labels(), QStringList({"赠送"}));  // the welcome gift is from today

  // The only queued answer was used by the first call, so this one gets none and must leave both
  // the label and the filter as they were.
  run(tab.dateRangeDialogFlow());  // dismissed
  EXPECT_EQ(tab.dateRangeLabel(), "今天");
  const QVariantList rows = _host.dialogs[1].arguments.value("rows").toList();
  EXPECT_TRUE(rows[1].toMap().value("selected").toBool());
  EXPECT_FALSE(rows[0].toMap().value("selected").toBool());
}

TEST_F(PointsTabTest, AFailureWithNothingLoadedShowsTheRetryView) {
  PointsAccountTabState& tab = open();  // not logged in
  run(tab.refreshFlow());
  EXPECT_TRUE(tab.showErrorOnly());
  EXPECT_FALSE(tab.showSpinnerOnly());

  // The same tab is used on purpose: a refresh after logging in has to replace the error view
  // without the page being opened again.
  logIn("learner@example.com");
  run(tab.refreshFlow());
  EXPECT_FALSE(tab.showErrorOnly());
  EXPECT_EQ(tab.rows().size(), 1);
}

}  // namespace
}  // namespace sonavi::test
