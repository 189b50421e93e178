// The points balance and the transaction list with paging and filters.
#include "service_fixture.h"
#include "time_text_check.h"

namespace sonavi::service::test {
namespace {

// Signs in a new account, books 24 grants of 1 to 24 points through the development route, and
// checks the balance and the transaction list against sums worked out from those grants. Each test
// runs SetUp again on its own service, so the counts are exact: one gift and 24 grants make 25
// rows. The tests depend on that history, so a change to the loop in SetUp changes their expected
// numbers.
class PointsTest : public ServiceTest {
 protected:
  void SetUp() override {
    // Must come first: it starts the service that login then talks to.
    ServiceTest::SetUp();
    _login = login("a@example.com");
    auto api = as(_login);
    // The gift of a new account, then 24 purchases of 1..24 points.
    for (int i = 1; i <= 24; ++i)
      ASSERT_EQ(statusOf(api.post("/__test/grant", {{"points", i}, {"note", "p" + std::to_string(i)}})), 200);
  }
  Json page(const httplib::Params& params) { return bodyOf(as(_login).get("/api/user/balance/transactions", params)); }
  Login _login;
};

TEST_F(PointsTest, BalanceIsTheSumOfTheTransactions) {
  // 100 is the gift; 1 + 2 + ... + 24 = 24 * 25 / 2 = 300.
  EXPECT_EQ(bodyOf(as(_login).get("/api/user/balance"))["balance"], 100 + 300);
}

TEST_F(PointsTest, PagesComeNewestFirst) {
  const Json first = page({{"page", "1"}, {"pageSize", "20"}});
  EXPECT_EQ(first["total"], 25);
  EXPECT_EQ(first["balance"], 400);
  EXPECT_EQ(first["page"], 1);
  EXPECT_EQ(first["pageSize"], 20);
  ASSERT_EQ(first["transactions"].size(), 20u);
  const Json newest = first["transactions"][0];
  EXPECT_EQ(newest["transType"], 4);
  EXPECT_EQ(newest["transPoints"], 24);
  EXPECT_EQ(newest["balanceAfter"], 400);
  EXPECT_EQ(newest["transNote"], "p24");
  EXPECT_TRUE(isApiTime(newest["transDate"]));
  EXPECT_TRUE(newest["id"].is_number_integer());

  const Json second = page({{"page", "2"}, {"pageSize", "20"}});
  // 25 rows less the 20 on page one leave 5, so index 4 is the very first booking, the gift.
  ASSERT_EQ(second["transactions"].size(), 5u);
  const Json oldest = second["transactions"][4];
  EXPECT_EQ(oldest["transType"], 1);
  EXPECT_EQ(oldest["transPoints"], 100);
  EXPECT_EQ(oldest["balanceAfter"], 100);
  // A page past the end is an empty list, not an error.
  EXPECT_TRUE(page({{"page", "3"}, {"pageSize", "20"}})["transactions"].empty());
}

TEST_F(PointsTest, FiltersByTypeAndDate) {
  struct Case {
    const char* name;
    httplib::Params params;
    int total;
  };
  const Case cases[] = {
      {"gifts", {{"transType", "1"}}, 1},
      {"purchases", {{"transType", "4"}}, 24},
      {"recognitions", {{"transType", "2"}}, 0},
      {"from the future", {{"startDate", "2999-01-01T00:00:00.000Z"}}, 0},
      {"until the past", {{"endDate", "2000-01-01T00:00:00.000Z"}}, 0},
      {"a wide range", {{"startDate", "2000-01-01T00:00:00.000Z"}, {"endDate", "2999-01-01T00:00:00.000Z"}}, 25},
      {"range and type", {{"startDate", "2000-01-01T00:00:00+08:00"}, {"transType", "4"}}, 24},
  };
  // The total counts the rows that pass the filters, so 24 and 25 appear here although one page
  // may hold fewer.
  for (const auto& c : cases) EXPECT_EQ(page(c.params)["total"], c.total) << c.name;
}

TEST_F(PointsTest, BadParametersAreRefused) {
  // Each set holds a single bad parameter, which lets the failure message name it through begin().
  for (const httplib::Params& params :
       {httplib::Params{{"page", "0"}}, httplib::Params{{"page", "x"}}, httplib::Params{{"pageSize", "1000"}},
        httplib::Params{{"pageSize", "-1"}}, httplib::Params{{"startDate", "yesterday"}},
        httplib::Params{{"endDate", "2024-13-01T00:00:00Z"}}, httplib::Params{{"transType", "9"}},
        httplib::Params{{"transType", "1.5"}}}) {
    auto answer = as(_login).get("/api/user/balance/transactions", params);
    EXPECT_EQ(statusOf(answer), 400) << params.begin()->first << "=" << params.begin()->second;
  }
}

}  // namespace
}  // namespace sonavi::service::test
