// One account's work never holds another's: a deletion of a large audio file, or a call of one
// account waiting for the database, leaves other accounts answered; activity times are written at
// most once a minute.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

using namespace std::chrono_literals;

class AccountIsolationTest : public ServiceTest {
 protected:
  static void pushAll(ApiSession& api, const std::string& table, const std::vector<Json>& records) {
    for (std::size_t start = 0; start < records.size(); start += 500) {
      Json batch = Json::array();
      for (std::size_t i = start; i < std::min(records.size(), start + 500); ++i) batch.push_back(records[i]);
      auto answer = api.post("/api/sync/push", {{"table", table}, {"records", batch}});
      ASSERT_EQ(statusOf(answer), 200) << (answer ? answer->body : "no answer");
    }
  }
  int64_t count(const std::string& sql) {
    const auto answer = runOnDatabase(_dir.path(), sql);
    return answer.value ? std::stoll(*answer.value) : -1;
  }
};

TEST_F(AccountIsolationTest, AnotherAccountIsAnsweredWhileAFileOfManySentencesIsDeleted) {
  constexpr int sentences = 20000;
  const Login a = login("a@example.com");
  const Login b = login("b@example.com");
  auto aApi = as(a);
  pushAll(aApi, "folders", {folder("f1", "Folder", at(1))});
  pushAll(aApi, "audio_files", {audioFile("a1", "f1", at(1))});
  std::vector<Json> many;
  for (int i = 0; i < sentences; ++i) many.push_back(sentence("s" + std::to_string(i), "a1", at(1)));
  pushAll(aApi, "sentences", many);
  many.clear();

  std::atomic<bool> deletionAnswered = false;
  auto deletion = std::async(std::launch::async, [&] {
    ApiSession api(service(), a.token);
    Json gone = audioFile("a1", "f1", at(1));
    gone["isDeleted"] = true;
    gone["updatedAt"] = at(9);
    const int status = statusOf(api.post("/api/sync/push", {{"table", "audio_files"}, {"records", Json::array({gone})}}));
    deletionAnswered = true;
    return status;
  });
  // Once the deletion has removed part of the sentences, B's calls come while it goes on.
  const std::string deletedSentences =
      "SELECT COUNT(*) FROM sync_records WHERE account_id = '" + a.userId + "' AND tbl = 'sentences' AND is_deleted = 1";
  while (!deletionAnswered && count(deletedSentences) == 0) std::this_thread::sleep_for(5ms);
  auto bApi = as(b);
  const auto balance = bApi.get("/api/user/balance");
  const auto push = bApi.post("/api/sync/push", {{"table", "words"}, {"records", Json::array({word("apple", at(2))})}});
  const bool answeredDuringTheDeletion = !deletionAnswered;
  EXPECT_EQ(statusOf(balance), 200);
  EXPECT_EQ(statusOf(push), 200);
  EXPECT_TRUE(answeredDuringTheDeletion) << "another account's calls waited for the whole deletion";

  ASSERT_EQ(deletion.get(), 200);
  EXPECT_EQ(count(deletedSentences), sentences);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_records WHERE tbl = 'audio_files' AND is_deleted = 1"), 1);
  // Every sentence's deletion has one live log row, as a device pulling it needs.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_log WHERE tbl = 'sentences' AND superseded_at IS NULL"), sentences);
}

TEST_F(AccountIsolationTest, ADeviceListsItsActivityTimeToTheMinuteNotEveryCall) {
  const Login a = login("a@example.com");
  auto api = as(a);
  auto activity = [&] {
    const Json devices = bodyOf(api.get("/api/user/devices"))["devices"];
    return devices.empty() ? std::string() : devices[0].value("lastActiveAt", "");
  };
  const std::string first = activity();
  ASSERT_FALSE(first.empty());
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(statusOf(api.get("/api/user/profile")), 200);
  EXPECT_EQ(activity(), first) << "calls within a minute of the last written time change nothing";
  // Older than a minute: the next call writes it again.
  runOnDatabase(_dir.path(), "UPDATE devices SET last_active_at = last_active_at - 61000");
  const std::string minuteAgo = activity();
  EXPECT_GT(minuteAgo, first);
}

// On PostgreSQL one account's call that waits for a row another program holds keeps only that
// account's key: another account's calls, reads and writes, are answered meanwhile. (SQLite has
// one writer for the whole file.)
class PostgresOnlyLocksTest : public AccountIsolationTest {};

TEST_F(PostgresOnlyLocksTest, ACallWaitingForTheDatabaseHoldsNoOtherAccount) {
  ASSERT_TRUE(testsOnPostgres());
  const Login a = login("a@example.com");
  const Login b = login("b@example.com");
  // Another program holds A's balance row.
  FILE* holder = ::popen(("psql -q -X '" + databaseFor(_dir.path()) + "' >/dev/null").c_str(), "w");
  ASSERT_NE(holder, nullptr);
  std::fprintf(holder, "BEGIN;\nSELECT balance FROM points_balance WHERE account_id = '%s' FOR UPDATE;\n",
               a.userId.c_str());
  std::fflush(holder);
  const std::string holding = "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()"
                              " AND state = 'idle in transaction'";
  for (int i = 0; i < 1000 && count(holding) == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(count(holding), 1) << "psql holds the row";
  const std::string waitingForALock =
      "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'";
  std::atomic<bool> grantAnswered = false;
  auto grant = std::async(std::launch::async, [&] {
    ApiSession api(service(), a.token);
    const int status = statusOf(api.post("/__test/grant", {{"points", 5}, {"note", "held"}}));
    grantAnswered = true;
    return status;
  });
  for (int i = 0; i < 400 && count(waitingForALock) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(count(waitingForALock), 1) << "A's grant waits for the row";

  std::atomic<bool> bAnswered = false;
  auto bCalls = std::async(std::launch::async, [&] {
    ApiSession api(service(), b.token);
    std::vector<int> statuses{
        statusOf(api.get("/api/user/balance")),
        statusOf(api.post("/api/sync/push", {{"table", "words"}, {"records", Json::array({word("pear", at(3))})}})),
        statusOf(api.post("/__test/grant", {{"points", 7}, {"note", "beside"}}))};
    bAnswered = true;
    return statuses;
  });
  for (int i = 0; i < 1000 && !bAnswered; ++i) std::this_thread::sleep_for(10ms);
  const bool answeredWhileAWaited = bAnswered && !grantAnswered;
  std::fprintf(holder, "ROLLBACK;\n");
  ::pclose(holder);
  EXPECT_TRUE(answeredWhileAWaited) << "B's calls waited for A's";
  EXPECT_EQ(bCalls.get(), (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(grant.get(), 200);
}

}  // namespace
}  // namespace sonavi::service::test
