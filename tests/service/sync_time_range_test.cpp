// Times a sync record may carry: the years 0001 to 9999 in UTC, which the service writes back as
// they came. A record stored with a time outside them (before they were checked) neither stops a
// pull nor keeps a later edit out.

#include <chrono>
#include <ctime>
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
      ASSERT_EQ(statusOf(answer), 200) << c.sent << " in " << field;
      const Json refused = refusedOf(answer);
      if (!c.stored) {
        ASSERT_EQ(refused.size(), 1u) << c.sent << " in " << field;
        EXPECT_EQ(refused[0]["code"], "INVALID_RECORD") << c.sent << " in " << field;
        continue;
      }
      // A change time years ahead of the service's is a clock that was off: refused on its own.
      const bool ahead = std::string(field) == "updatedAt" && std::string(c.stored).rfind("9999", 0) == 0;
      if (ahead) {
        ASSERT_EQ(refused.size(), 1u) << c.sent << " in " << field;
        EXPECT_EQ(refused[0]["code"], "TIME_AHEAD") << c.sent << " in " << field;
        continue;
      }
      ASSERT_TRUE(refused.empty()) << c.sent << " in " << field << ": " << refused.dump();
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

// The service's time, moved by some minutes, as a client writes it.
std::string serviceTimeIn(int minutes) {
  const auto t = std::chrono::system_clock::now() + std::chrono::minutes(minutes);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return buffer;
}

// A change time far ahead of the service's time comes from a clock that was off: the record is
// refused alone (its device stamps it again in the service's time), the rest of the push is
// stored; a stamp a little ahead is a clock a little off and is taken. A record stamped far
// ahead before such stamps were refused loses to any change pushed after it.
TEST_F(SyncTest, AChangeTimeFarAheadIsRefusedAloneAndOneStoredBeforeLosesToALaterChange) {
  auto a = as(_a);
  auto b = as(_b);
  auto answer = pushOnce(a, "words",
                         {word("day", serviceTimeIn(24 * 60)), word("near", serviceTimeIn(30)),
                          word("years", "2037-01-01T00:00:00.000Z"), word("now", serviceTimeIn(0))});
  ASSERT_EQ(statusOf(answer), 200);
  EXPECT_EQ(bodyOf(answer)["count"], 2);
  const Json refused = refusedOf(answer);
  ASSERT_EQ(refused.size(), 2u) << refused.dump();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(refused[i]["index"], i == 0 ? 0 : 2);
    EXPECT_EQ(refused[i]["key"], i == 0 ? "day" : "years");
    EXPECT_EQ(refused[i]["code"], "TIME_AHEAD");
    EXPECT_EQ(refused[i]["error"], "修改时间超前于服务器时间");
  }
  std::set<std::string> stored;
  for (const Json& r : pull(b, "words", std::nullopt).records) stored.insert(r["word"].get<std::string>());
  EXPECT_EQ(stored, (std::set<std::string>{"near", "now"}));
  // The review log and links are history, not changes that order: their times are not held back.
  EXPECT_TRUE(refusedOf(pushOnce(a, "review_histories", {history("h1", "word", "now", serviceTimeIn(24 * 60))})).empty());

  // As a version that took any time could have kept it: "now" stamped ten years ahead.
  service().terminate();
  const char* sql = testsOnPostgres()
                        ? "UPDATE sync_records SET body = jsonb_set(body::jsonb, '{updatedAt}', '\"2037-01-01T00:00:00.000Z\"')::text,"
                          " record_time = 2114380800000 WHERE tbl = 'words' AND rkey = 'now'"
                        : "UPDATE sync_records SET body = json_set(body, '$.updatedAt', '2037-01-01T00:00:00.000Z'),"
                          " record_time = 2114380800000 WHERE tbl = 'words' AND rkey = 'now'";
  EXPECT_EQ(runOnDatabase(_dir.path(), sql).changes, 1);
  restart({"--dev"});
  auto a2 = as(_a);
  auto b2 = as(_b);
  const Json rated = word("now", serviceTimeIn(1), 6);
  push(a2, "words", {rated});
  for (const Json& r : pull(b2, "words", std::nullopt).records) {
    if (r["word"] == "now") EXPECT_EQ(r.dump(), rated.dump());
  }
}

}  // namespace
}  // namespace sonavi::service::test
