// What an upload may bring: file names that can come back in JSON, and no more bytes than the
// account's storage quota.
#include <filesystem>

#include <sqlite3.h>

#include "service_fixture.h"

namespace sonavi::service::test {
namespace {

std::size_t storedFiles(const std::filesystem::path& dir) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) count += entry.is_regular_file();
  return count;
}

class UploadLimitsTest : public ServiceTest {
 protected:
  std::vector<std::string> serviceArgs() const override { return {"--dev", "--storage-quota", "1000"}; }
  void SetUp() override {
    ServiceTest::SetUp();
    _owner = login("owner@example.com");
  }
  httplib::Result upload(ApiSession& api, std::size_t size, const std::string& name = "a.mp3",
                         bool enableAsr = false) {
    return api.upload({{"file", std::string(size, 'x'), name, "application/octet-stream"},
                       {"filename", name, "", ""},
                       {"enableAsr", enableAsr ? "true" : "false", "", ""},
                       {"folderId", "f1", "", ""}});
  }
  Login _owner;
};

TEST_F(UploadLimitsTest, FileNamesThatAreNotUtf8TextAreRefused) {
  auto api = as(_owner);
  struct Case {
    const char* name;
    std::string fileName;
    bool enableAsr;
  };
  const Case cases[] = {
      {"stray continuation byte", "lesson\x80.mp3", false},
      {"Latin-1", "le\xe7on.mp3", false},
      {"cut sequence", "\xe4\xb8.mp3", false},
      {"overlong slash", "\xc0\xaf.mp3", false},
      {"surrogate", "\xed\xa0\x80.mp3", false},
      {"with recognition", "lesson\xff.mp3", true},
      {"zero character", std::string("lesson\0.mp3", 11), false},
  };
  for (const auto& c : cases) {
    auto answer = upload(api, 10, c.fileName, c.enableAsr);
    EXPECT_EQ(statusOf(answer), 400) << c.name;
    EXPECT_EQ(codeOf(answer), "INVALID_FILE_NAME") << c.name;
    EXPECT_EQ(bodyOf(answer).value("error", ""), "文件名无效") << c.name;
  }
  EXPECT_EQ(storedFiles(_dir.path() / "objects"), 0u);
  // Points and their notes are untouched and still listed.
  auto history = api.get("/api/user/balance/transactions");
  ASSERT_EQ(statusOf(history), 200);
  EXPECT_EQ(bodyOf(history)["total"], 1);

  // UTF-8 names, with characters of one to four bytes, are kept as sent.
  for (const std::string name : {"课文一.mp3", "naïve — 𝄞.wav", "plain.mp3"}) {
    auto answer = upload(api, 10, name);
    ASSERT_EQ(statusOf(answer), 200) << name;
    auto info = api.get("/api/file/info", {{"objectKey", bodyOf(answer)["objectKey"].get<std::string>()}});
    EXPECT_EQ(bodyOf(info)["fileName"], name);
  }
}

// Runs SQL on the running service's database file, as another program with the file open would.
void runSql(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << db;
  sqlite3_busy_timeout(handle, 5000);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << message;
}

// SQLite only: PostgreSQL keeps no text that is not UTF-8, so no older version could have left one there.
class SqliteFileUploadLimitsTest : public UploadLimitsTest {};

TEST_F(SqliteFileUploadLimitsTest, ANameKeptBeforeTheCheckBreaksNoAnswer) {
  auto api = as(_owner);
  auto uploaded = upload(api, 10, "lesson.mp3");
  ASSERT_EQ(statusOf(uploaded), 200);
  const std::string key = bodyOf(uploaded)["objectKey"];
  // As an older version kept them: "lesson\xff.mp3", and a points note made from it.
  const std::string bad = "CAST(X'6c6573736f6eff2e6d7033' AS TEXT)";
  runSql(_dir.path() / "db.sqlite", "UPDATE objects SET file_name = " + bad);
  runSql(_dir.path() / "db.sqlite", "UPDATE points_transactions SET trans_note = " + bad);

  auto info = api.get("/api/file/info", {{"objectKey", key}});
  ASSERT_EQ(statusOf(info), 200);
  EXPECT_EQ(bodyOf(info)["fileName"], "lesson\uFFFD.mp3");
  auto history = api.get("/api/user/balance/transactions");
  ASSERT_EQ(statusOf(history), 200);
  EXPECT_EQ(bodyOf(history)["transactions"][0]["transNote"], "lesson\uFFFD.mp3");
  // Recognition would copy the name into a new note: refused before anything is charged.
  auto trigger = api.post("/api/asr-trigger", {{"objectKey", key}});
  EXPECT_EQ(statusOf(trigger), 400);
  EXPECT_EQ(codeOf(trigger), "INVALID_FILE_NAME");
  EXPECT_EQ(bodyOf(api.get("/api/user/balance"))["balance"], 100);
}

TEST_F(UploadLimitsTest, UploadsBeyondTheQuotaAreRefused) {
  auto api = as(_owner);
  ASSERT_EQ(statusOf(upload(api, 600)), 200);
  auto refused = upload(api, 401);
  EXPECT_EQ(statusOf(refused), 413);
  EXPECT_EQ(codeOf(refused), "QUOTA_EXCEEDED");
  EXPECT_EQ(bodyOf(refused).value("error", ""), "云端存储空间已满");
  EXPECT_EQ(storedFiles(_dir.path() / "objects"), 1u);
  // Up to the quota exactly, and each account has its own.
  EXPECT_EQ(statusOf(upload(api, 400)), 200);
  EXPECT_EQ(codeOf(upload(api, 1)), "QUOTA_EXCEEDED");
  auto other = as(login("other@example.com"));
  EXPECT_EQ(statusOf(upload(other, 1000)), 200);
}

}  // namespace
}  // namespace sonavi::service::test
