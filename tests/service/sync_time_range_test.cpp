// Times a sync record may carry: the years 0001 to 9999 in UTC, which the service writes back as
// they came. A record stored with a time outside them (before they were checked) neither stops a
// pull nor keeps a later edit out.

#include <set>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

TEST_F(SyncTest, TimesOutsideTheYearsOneToNineThousandNineHundredNinetyNineAreRefused) {
  auto a = as(_a);
  struct Case {
    const char* sent;
    const char* stored;  // nullptr: the push is refused
  };
  const Case cases[] = {
      {"9999-12-31T23:59:59.999-23:59", nullptr},
      {"9999-12-31T23:59:59.999-00:01", nullptr},
      {"0001-01-01T00:00:00.000+00:01", nullptr},
      {"0000-06-01T00:00:00.000Z", nullptr},
      {"0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00.000Z"},
      {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
      {"9999-12-31T23:00:00-00:59", "9999-12-31T23:59:00.000Z"},
      {"0001-01-01T00:30:00+00:30", "0001-01-01T00:00:00.000Z"},
  };
  std::set<std::string> kept;
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    for (const char* field : {"updatedAt", "nextReview"}) {
      const std::string name = "w" + std::to_string(n) + field;
      Json record = word(name, at(1));
      record[field] = c.sent;
      auto answer = pushOnce(a, "words", {record});
      if (!c.stored) {
        EXPECT_EQ(statusOf(answer), 400) << c.sent << " in " << field;
        EXPECT_EQ(codeOf(answer), "INVALID_RECORD") << c.sent << " in " << field;
        continue;
      }
      ASSERT_EQ(statusOf(answer), 200) << c.sent << " in " << field;
      kept.insert(name);
      const PullRun run = pull(a, "words", std::nullopt);
      const auto it = std::find_if(run.records.begin(), run.records.end(), [&](const Json& r) { return r["word"] == name; });
      ASSERT_NE(it, run.records.end()) << c.sent;
      EXPECT_EQ((*it)[field], c.stored) << c.sent << " in " << field;
    }
  }
  // Nothing of a refused push was kept.
  std::set<std::string> pulled;
  for (const Json& r : pull(a, "words", std::nullopt).records) pulled.insert(r["word"].get<std::string>());
  EXPECT_EQ(pulled, kept);
}

TEST_F(SyncTest, ARecordStoredWithAnUnreadableTimeNeitherStopsAPullNorKeepsOutALaterEdit) {
  auto a = as(_a);
  auto b = as(_b);
  push(a, "words", {word("apple", at(1)), word("pear", at(1))});
  service().terminate();
  // As a version that did not check times could have kept it.
  const char* sql =
      testsOnPostgres()
          ? "UPDATE sync_records SET body = jsonb_set(body::jsonb, '{updatedAt}', '\"10000-01-01T23:58:59.999Z\"')::text,"
            " record_time = 253402387139999 WHERE tbl = 'words' AND rkey = 'apple'"
          : "UPDATE sync_records SET body = json_set(body, '$.updatedAt', '10000-01-01T23:58:59.999Z'),"
            " record_time = 253402387139999 WHERE tbl = 'words' AND rkey = 'apple'";
  EXPECT_EQ(runOnDatabase(_dir.path(), sql).changes, 1);
  restart({"--dev"});
  auto a2 = as(_a);
  auto b2 = as(_b);

  PullRun run = pull(b2, "words", std::nullopt);
  ASSERT_EQ(run.pages.size(), 1u);
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0]["word"], "pear");

  Json edited = word("apple", at(9), 4);
  push(a2, "words", {edited});
  run = pull(b2, "words", std::nullopt);
  ASSERT_EQ(run.records.size(), 2u);
  for (const Json& r : run.records) {
    if (r["word"] == "apple") {
      EXPECT_EQ(r.dump(), edited.dump());
    }
  }
}

}  // namespace
}  // namespace sonavi::service::test
