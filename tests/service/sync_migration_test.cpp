// A database file made before the sync tables had their indexed parent keys: the service adds them
// when it opens the file, and a deletion then follows them to the right records.
#include <sqlite3.h>

#include <set>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

void runSql(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// SQLite only: the layout of an old database file.
class SqliteFileSyncTest : public SyncTest {};

TEST_F(SqliteFileSyncTest, ADatabaseWithoutParentKeysGetsThemAndDeletionsFollowThem) {
  auto a = as(_a);
  push(a, "folders", {folder("f1", "One", at(1)), folder("f2", "Two", at(1))});
  push(a, "audio_files", {audioFile("a1", "f1", at(1)), audioFile("a2", "f2", at(1))});
  push(a, "sentences", {sentence("s1", "a1", at(1)), sentence("s2", "a1", at(1)), sentence("s3", "a2", at(1))});
  push(a, "sentence_words", {link("s1", "apple", at(1)), link("s2", "pear", at(1)), link("s3", "plum", at(1))});
  service().terminate();
  // Back to the layout of a file from before: no parent key columns, no index of the log by key.
  runSql(_dir.path() / "db.sqlite",
         "DROP INDEX sync_records_by_parent_id; DROP INDEX sync_records_by_group_id;"
         " DROP INDEX sync_records_by_link_word; DROP INDEX sync_log_by_key;"
         " ALTER TABLE sync_records DROP COLUMN parent_id; ALTER TABLE sync_records DROP COLUMN group_id;"
         " ALTER TABLE sync_records DROP COLUMN link_word;");
  restart({"--dev"});
  auto a2 = as(_a);
  auto b2 = as(_b);

  push(a2, "folders", {folder("f1", "One", at(9), true)});
  std::set<std::string> deleted;
  for (const char* table : {"audio_files", "sentences"})
    for (const Json& r : pull(b2, table, std::nullopt).records)
      if (r["isDeleted"].get<bool>()) deleted.insert(r["id"].get<std::string>());
  EXPECT_EQ(deleted, (std::set<std::string>{"a1", "s1", "s2"}));
  std::set<std::string> linked;
  for (const Json& l : pull(b2, "sentence_words", std::nullopt).records) linked.insert(l["sentenceId"].get<std::string>());
  EXPECT_EQ(linked, std::set<std::string>{"s3"});
}

}  // namespace
}  // namespace sonavi::service::test
