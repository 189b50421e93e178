// Points balance and history: the service calls, paging, filters, the
// one-request-at-a-time rule and the local copy.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "providers/balance_provider.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/balance_service.h"
#include "store/box.h"
#include "utils/app_exception.h"

namespace sonavi::test {
namespace {

using json = nlohmann::ordered_json;

// Drives the balance service and the provider against a scripted server, then checks both the
// requests it saw and what the client kept. The helpers entry and page build the JSON,
// serveHistory installs it as an answer, and historyRequests reads back the recorded calls. Every
// provider here works on the same "balance_cache" box, so one created later in a test finds what
// an earlier one stored. An answer has to be installed before the call that needs it, and
// installing another for the same path replaces the first.
json entry(int id, std::optional<int> type = 2, int points = -10) {
  // Odd ids carry a note and even ids a null one, so a list of two or more covers both. An absent
  // type becomes JSON null and does not drop the key.
  return json{{"id", id},
              {"transDate", "2024-05-06T07:08:09.000Z"},
              {"transType", type ? json(*type) : json(nullptr)},
              {"transPoints", points},
              {"balanceAfter", 100 - id},
              {"transNote", id % 2 ? json("note") : json(nullptr)}};
}

// A history of `total` entries served 20 per page.
std::string page(int pageNo, int total, int balance = 77) {
  json list = json::array();
  // The ids run on across pages: page 3 of 45 covers i = 40 to 44, giving ids 41 to 45. A page
  // past the end gives an empty list, because the loop never starts.
  for (int i = (pageNo - 1) * 20; i < std::min(pageNo * 20, total); ++i) list.push_back(entry(i + 1));
  return json{{"balance", balance}, {"transactions", list}, {"total", total}, {"page", pageNo}, {"pageSize", 20}}.dump();
}

class BalanceTest : public ApiTest {
 protected:
  // The numbers are captured by value because the handler runs after this method has returned. The
  // page number comes from the request itself, so one handler serves the whole history.
  void serveHistory(int total, int delayMs = 0) {
    _server->on("GET", "/api/user/balance/transactions", [total, delayMs](const SeenRequest& r) {
      return Answer{200, page(std::stoi(r.param("page")), total), "application/json", delayMs};
    });
  }
  std::vector<SeenRequest> historyRequests() const {
    std::vector<SeenRequest> out;
    // Matches the full path, so calls to the plain balance address are not counted. The server's
    // order is kept, which lets tests pick a request by index.
    for (const auto& r : _server->requests()) {
      if (r.path == "/api/user/balance/transactions") out.push_back(r);
    }
    return out;
  }
  Box& cache() { return box("balance_cache"); }
};

TEST_F(BalanceTest, ServiceCallsSendPagingAndFiltersAndNeedALogin) {
  _server->on("GET", "/api/user/balance", Answer{200, R"({"balance": 42})"});
  BalanceService service;
  EXPECT_EQ(await(service.getBalance()), 42);
  serveHistory(3);
  const auto p = await(service.getTransactions(1, DateTime::local(2024, 1, 1), DateTime::utc(2024, 1, 31, 23, 59, 59, 999),
                                               TransType::asrRefund));
  EXPECT_EQ(p.transactions.size(), 3u);
  EXPECT_EQ(p.total, 3);
  EXPECT_EQ(p.balance, 77);
  // The scripted history ignores the filter: asrRefund was asked for, but the rows still carry
  // code 2, which reads as asr.
  EXPECT_EQ(p.transactions[0].transType, TransType::asr);
  const auto r = historyRequests().at(0);
  EXPECT_EQ(r.param("page"), "1");
  EXPECT_EQ(r.param("pageSize"), "20");
  // The start is a local time, so its text depends on the machine's time zone and is compared with
  // the converter's own result. The end is already UTC and can be compared with fixed text.
  EXPECT_EQ(r.param("startDate"), AppDateUtils::toApiString(DateTime::local(2024, 1, 1)).toStdString());
  EXPECT_EQ(r.param("endDate"), "2024-01-31T23:59:59.999Z");
  EXPECT_EQ(r.param("transType"), std::to_string(transTypeCode(TransType::asrRefund)));
  await(service.getTransactions(2, std::nullopt, std::nullopt, std::nullopt));
  // A filter that is not set is left out of the query altogether, not sent as an empty value.
  EXPECT_FALSE(historyRequests().at(1).params.count("startDate"));
  EXPECT_FALSE(historyRequests().at(1).params.count("transType"));

  logout();
  EXPECT_EQ(awaitError<AppException>(service.getBalance()).message(), "请登录后使用此功能");
  EXPECT_EQ(awaitError<AppException>(service.getTransactions(1, {}, {}, {})).message(), "请登录后使用此功能");
}

TEST_F(BalanceTest, PagesAppendUntilTheTotalAndTheCacheFollows) {
  // 45 entries at 20 per page make lists of 20, 40 and 45, hence three requests and no fourth.
  serveHistory(45);
  BalanceProvider provider(nullptr, &cache());
  int notified = 0;
  QObject::connect(&provider, &BalanceProvider::changed, [&] { ++notified; });
  await(provider.fetchTransactions(true));
  EXPECT_EQ(provider.transactions().size(), 20u);
  EXPECT_EQ(provider.total(), 45);
  EXPECT_TRUE(provider.hasMore());
  EXPECT_EQ(provider.balance(), 77);
  EXPECT_EQ(notified, 2);  // loading, then loaded
  await(provider.loadMore());
  await(provider.loadMore());
  EXPECT_EQ(provider.transactions().size(), 45u);
  EXPECT_FALSE(provider.hasMore());
  await(provider.loadMore());  // nothing more to ask for
  EXPECT_EQ(historyRequests().size(), 3u);
  EXPECT_EQ(historyRequests().at(2).param("page"), "3");

  EXPECT_EQ(cache().get("balance").toInt(), 77);
  EXPECT_EQ(cache().get("totalTransactions").toInt(), 45);
  // The cache holds the whole list gathered so far, not just the five entries of the last page.
  EXPECT_EQ(cache().get("transactions").toList().size(), 45u);
}

TEST_F(BalanceTest, TwentyOfTwentyRequestsNothingMore) {
  // A full page alone must not be taken as a sign of more: the 20 entries held already equal the
  // total of 20.
  serveHistory(20);
  BalanceProvider provider(nullptr, &cache());
  await(provider.fetchTransactions(true));
  await(provider.loadMore());
  EXPECT_EQ(historyRequests().size(), 1u);
}

TEST_F(BalanceTest, TheCacheGivesTheNextPage) {
  // The next page follows from the number of cached entries, as count / 20 + 1 in whole numbers:
  // 45 gives 2 + 1 = 3, 19 gives 1, and exactly 20 gives 2.
  const std::pair<int, int> cases[] = {{60, 4}, {45, 3}, {0, 1}, {19, 1}, {20, 2}};
  for (const auto& [count, nextPage] : cases) {
    ValueList list;
    for (int i = 0; i < count; ++i) {
      ValueMap m;
      // Kept in a variable because items() only refers to the object; looping over the items of a
      // temporary would leave them dangling.
      const json e = entry(i + 1);
      for (const auto& [k, v] : e.items()) {
        m.emplace_back(Value(QString::fromStdString(k)),
                       v.is_string()    ? Value(QString::fromStdString(v.get<std::string>()))
                       : v.is_null()    ? Value()
                                        : Value(v.get<std::int64_t>()));
      }
      list.push_back(Value(std::move(m)));
    }
    cache().put("transactions", Value(std::move(list)));
    // Larger than any of the counts, so the check on total() proves that the stored number is used
    // and not the length of the list.
    cache().put("totalTransactions", Value(std::int64_t{100}));
    cache().put("balance", Value(std::int64_t{9}));
    cache().put("userId", Value(QStringLiteral("u-1")));  // the logged-in account's
    BalanceProvider provider(nullptr, &cache());
    provider.loadFromCache();
    EXPECT_EQ(provider.transactions().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(provider.currentPage(), nextPage) << count;
    EXPECT_EQ(provider.total(), 100);
    EXPECT_EQ(provider.balance(), 9);
  }
}

TEST_F(BalanceTest, OnlyTheLoggedInAccountReadsTheCache) {
  serveHistory(3);
  {
    // This provider exists only to fill the cache, and with it the owner's id, through a real
    // fetch.
    BalanceProvider provider(nullptr, &cache());
    await(provider.fetchTransactions(true));
  }
  ASSERT_EQ(cache().get("userId").toText(), "u-1");
  struct Case {
    const char* name;
    std::optional<QString> owner;  // none: a cache stored without one
    bool read;
  };
  const Case cases[] = {{"this account", QStringLiteral("u-1"), true},
                        {"another account", QStringLiteral("u-2"), false},
                        {"no account named", std::nullopt, false}};
  // Only the owner is changed between cases, so a refused read comes from the owner check and not
  // from missing data.
  for (const Case& c : cases) {
    if (c.owner) {
      cache().put("userId", Value(*c.owner));
    } else {
      cache().deleteKey("userId");
    }
    BalanceProvider provider(nullptr, &cache());
    provider.loadFromCache();
    EXPECT_EQ(provider.hasCachedTransactions(), c.read) << c.name;
    EXPECT_EQ(provider.transactions().size(), c.read ? 3u : 0u) << c.name;
    EXPECT_EQ(provider.balance(), c.read ? 77 : 0) << c.name;
  }
}

TEST_F(BalanceTest, ALogoutForgetsTheBalanceAndEmptiesTheCache) {
  serveHistory(3);
  BalanceProvider provider(nullptr, &cache());
  await(provider.fetchTransactions(true));
  // Changing the filter starts a new history request, so the logout comes with one under way. The
  // balance is not part of the filtered list and stays at 77.
  provider.setTransTypeFilter(TransType::gift);
  ASSERT_EQ(provider.balance(), 77);
  await(AuthService::instance().logout());
  EXPECT_EQ(provider.balance(), 0);
  EXPECT_TRUE(provider.transactions().empty());
  EXPECT_EQ(provider.total(), 0);
  EXPECT_FALSE(provider.transTypeFilter().has_value());
  // The owner's id has to go together with the data it describes.
  for (const char* key : {"balance", "transactions", "totalTransactions", "userId"}) {
    EXPECT_FALSE(cache().containsKey(QString::fromLatin1(key))) << key;
  }
}

TEST_F(BalanceTest, AnUnknownTypeInTheCacheDoesNotStopTheRest) {
  // Code 99 is unknown to the client: stored with a null type.
  _server->on("GET", "/api/user/balance/transactions", Answer{200, json{{"balance", 5},
                                                                        {"transactions", json::array({entry(1), entry(2, 99), entry(3)})},
                                                                        {"total", 3}, {"page", 1}, {"pageSize", 20}}.dump()});
  {
    BalanceProvider provider(nullptr, &cache());
    await(provider.fetchTransactions(true));
    ASSERT_EQ(provider.transactions().size(), 3u);
    // On the way in, the unknown code becomes an absent type and the entry itself is kept.
    EXPECT_FALSE(provider.transactions()[1].transType);
  }
  // The first provider ended with its block, so none is alive across reopen().
  reopen();
  BalanceProvider fresh(nullptr, &cache());
  fresh.loadFromCache();
  ASSERT_EQ(fresh.transactions().size(), 3u);
  EXPECT_FALSE(fresh.transactions()[1].transType);
  // The entry after the unknown one is read too, so a null type neither ends the loop nor drops
  // the row.
  EXPECT_EQ(fresh.transactions()[2].id, 3);
  EXPECT_EQ(fresh.transactions()[0].transDate, DateTime::utc(2024, 5, 6, 7, 8, 9));
  EXPECT_EQ(fresh.transactions()[0].transNote, QStringLiteral("note"));
  EXPECT_EQ(fresh.balance(), 5);
}

TEST_F(BalanceTest, AFilterChangeClearsAtOnceAsksForPageOneAndLeavesTheCache) {
  serveHistory(45);
  BalanceProvider provider(nullptr, &cache());
  await(provider.fetchTransactions(true));
  // Remembered before the filter is set, for comparison after two filtered pages have been loaded.
  const auto cached = cache().get("transactions").toList().size();

  provider.setTransTypeFilter(TransType::gift);
  // Checked without running the event loop: the setter has emptied the list and marked it as
  // loading by the time it returns.
  EXPECT_TRUE(provider.transactions().empty());
  EXPECT_TRUE(provider.isLoading());
  // The setter hands back nothing to await, so the test turns the event loop until loading ends.
  ASSERT_TRUE(spinUntil([&] { return !provider.isLoading(); }));
  EXPECT_EQ(historyRequests().back().param("page"), "1");
  EXPECT_EQ(historyRequests().back().param("transType"), std::to_string(transTypeCode(TransType::gift)));
  EXPECT_EQ(provider.transactions().size(), 20u);
  await(provider.loadMore());
  EXPECT_EQ(historyRequests().back().param("page"), "2");
  // The filtered list has grown to 40 entries by now, while the cache still has its first 20.
  // Storing a filtered list would show a partial history at the next start.
  EXPECT_EQ(cache().get("transactions").toList().size(), cached);
  EXPECT_EQ(cache().get("totalTransactions").toInt(), 45);
}

// Only one history request runs; a reset during it empties the list at once,
// and the answer for the old filter is not shown under the new one.
TEST_F(BalanceTest, OneRequestAtATimeAndAResetDuringItAsksAgain) {
  // The delay keeps the first request open long enough for the second call and the reset to fall
  // inside it.
  serveHistory(45, 300);
  BalanceProvider provider(nullptr, &cache());
  auto first = provider.fetchTransactions(true);
  auto second = provider.fetchTransactions();  // does nothing while the first runs
  await(std::move(second));
  // Waits until the server has really received the request, so that the reset below comes during
  // it and not before it.
  ASSERT_TRUE(spinUntil([&] { return historyRequests().size() == 1u; }));

  provider.setDateRange(BalanceProvider::DateRange{DateTime::utc(2024, 1, 1), DateTime::utc(2024, 2, 1)});
  EXPECT_TRUE(provider.transactions().empty());
  EXPECT_EQ(provider.currentPage(), 1);
  await(std::move(first));
  // Both conditions are needed: the second request may have arrived while its answer is still on
  // the way.
  ASSERT_TRUE(spinUntil([&] { return historyRequests().size() == 2u && !provider.isLoading(); }));
  EXPECT_EQ(historyRequests().at(1).param("startDate"), "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(provider.transactions().size(), 20u);
  // currentPage() is the page to ask for next, so it stands at 2 once page one has been loaded.
  EXPECT_EQ(provider.currentPage(), 2);
}

TEST_F(BalanceTest, FailuresSetTheErrorAndKeepWhatWasLoaded) {
  serveHistory(45);
  // 8 here and 77 in the history, so the value left in the provider tells which answer was applied
  // last.
  _server->on("GET", "/api/user/balance", Answer{200, R"({"balance": 8})"});
  BalanceProvider provider(nullptr, &cache());
  await(provider.refresh());
  EXPECT_EQ(provider.balance(), 77);  // the history's balance came last
  EXPECT_FALSE(provider.error());

  _server->on("GET", "/api/user/balance/transactions", Answer{500, R"({"error":"db"})"});
  _server->on("GET", "/api/user/balance", Answer{503, "{}"});
  await(provider.fetchBalance());
  // A failed balance call keeps the last known number and does not fall back to zero.
  EXPECT_EQ(provider.balance(), 77);
  ASSERT_TRUE(provider.error());
  EXPECT_NE(provider.error()->indexOf("503"), -1);
  await(provider.loadMore());
  EXPECT_EQ(provider.transactions().size(), 20u);
  EXPECT_TRUE(provider.error());
  // Both flags must be cleared after a failure as well, or the provider would look busy for good.
  EXPECT_FALSE(provider.isLoading());
  EXPECT_FALSE(provider.isLoadingMore());

  logout();
  await(provider.fetchBalance());
  // The provider keeps the raw text with its "Exception: " prefix; friendlyError is what takes
  // that off.
  EXPECT_EQ(provider.error(), QStringLiteral("Exception: 请登录后使用此功能"));
}

TEST(TransType, CodesAndLabels) {
  EXPECT_EQ(transTypes().size(), 5u);
  const char* labels[] = {"赠送", "音频识别", "音频识别退款", "购买", "退款扣除"};
  // The labels are compared by position, so the order of the table is fixed here as well as its
  // texts.
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& t = transTypes()[i];
    EXPECT_EQ(transTypeLabel(t.value), QString::fromUtf8(labels[i]));
    EXPECT_EQ(transTypeFromCode(t.code), t.value);
  }
  EXPECT_FALSE(transTypeFromCode(999));
  EXPECT_EQ(kUnknownTransTypeLabel, "其他");
}

TEST(BalanceTransaction, JsonRoundTripAndRequiredKeys) {
  const auto t = BalanceTransaction::fromJson(entry(1, 4, 5));
  EXPECT_EQ(t.transType, TransType::purchase);
  EXPECT_EQ(t.toJson(), entry(1, 4, 5));
  auto noType = entry(2);
  // The same null type is refused from the server and accepted from the cache, since the cache
  // stores null for a code the client does not know.
  noType["transType"] = nullptr;
  EXPECT_THROW(BalanceTransaction::fromJson(noType), std::runtime_error);
  EXPECT_FALSE(BalanceTransaction::fromCachedJson(noType).transType);
  auto noId = entry(3);
  // The allowance covers the type only: a cached entry without an id still throws.
  noId.erase("id");
  EXPECT_THROW(BalanceTransaction::fromCachedJson(noId), std::runtime_error);
}

}  // namespace
}  // namespace sonavi::test
