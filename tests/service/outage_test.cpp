// The database away for a while: calls fail with an error answer while it is, no thread of the
// service ends the process, and the service answers again by itself once it is back.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "service_fixture.h"
#include "sync_records.h"

namespace sonavi::service::test {
namespace {

// SQLite only: another program holding the file's write lock is SQLite's kind of outage.
using SqliteFileOutageTest = ServiceTest;

TEST_F(SqliteFileOutageTest, ADatabaseLockedByAnotherProgramStopsNothing) {
  auto api = as(login("a@example.com"));
  ASSERT_EQ(statusOf(api.post("/api/sync/push", {{"table", "words"}, {"records", {word("before", at(1))}}})), 200);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((_dir.path() / "db.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Longer than the service waits for a lock, so its idle recogniser meets "database is locked"
  // more than once, and so does a write.
  const auto lockedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  auto during = api.post("/api/sync/push", {{"table", "words"}, {"records", {word("during", at(2))}}});
  EXPECT_GE(statusOf(during), 500) << "a write the database could not take is no success";
  std::this_thread::sleep_until(lockedUntil);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  // The same process answers again, and what it answered 200 for is there.
  ASSERT_EQ(statusOf(api.post("/api/sync/push", {{"table", "words"}, {"records", {word("after", at(3))}}})), 200);
  const Json pulled = bodyOf(api.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"limit", 50}}));
  std::vector<std::string> words;
  for (const auto& record : pulled["records"]) words.push_back(record["word"]);
  EXPECT_EQ(words, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(service().terminate(), 0) << "the service had ended";
}

}  // namespace
}  // namespace sonavi::service::test
