// What one request may cost: a body larger than its route takes is refused by the size it
// announces, a text field of a record has a limit, and a pull page stays within a few MB.
#include <set>

#include "raw_http.h"
#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

TEST_F(SyncTest, ABodyAnnouncedLargerThanItsRouteTakesIsRefusedBeforeItIsSent) {
  struct Case {
    const char* path;
    long long length;
  };
  const Case cases[] = {{"/api/sync/push", 5LL << 20},  {"/api/sync/push", 60LL << 20}, {"/api/auth/login", 5LL << 20},
                        {"/api/upload", 12LL << 20},    {"/api/upload", 60LL << 20}};
  for (const Case& c : cases) {
    // Only the headers go out: a service that waited for the body would get none and answer
    // something else, after "100 Continue".
    RawConnection connection(service().port());
    connection.send(std::string("POST ") + c.path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + _a.token +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(c.length) +
                    "\r\nExpect: 100-continue\r\n\r\n");
    const std::string reply = connection.answer();
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << c.path << " " << c.length << ": " << reply.substr(0, 200);
    const auto body = reply.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << c.path;
    EXPECT_EQ(Json::parse(reply.substr(body + 4), nullptr, false).value("code", ""), "PAYLOAD_TOO_LARGE") << c.path;
  }
  // A body within the limit still goes through.
  const std::string push = R"({"table":"words","records":[]})";
  RawConnection connection(service().port());
  connection.send("POST /api/sync/push HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + _a.token +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(push.size()) +
                  "\r\n\r\n" + push);
  const std::string reply = connection.answer();
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 200);
}

TEST_F(SyncTest, ABodyLargerThanItsRouteTakesIsRefusedWithoutBeingKept) {
  auto a = as(_a);
  // Sent whole, without waiting; announced or chunked.
  const std::string big(5 << 20, ' ');
  auto answer = a.postRaw("/api/sync/push", big);
  EXPECT_EQ(statusOf(answer), 413);
  EXPECT_EQ(codeOf(answer), "PAYLOAD_TOO_LARGE");
  EXPECT_EQ(statusOf(a.get("/api/user/profile")), 200) << "the connection and the service go on";
}

TEST_F(SyncTest, ATextFieldOfARecordHasALimit) {
  auto a = as(_a);
  constexpr std::size_t limit = 16 * 1024;
  struct Case {
    const char* table;
    const char* field;
    Json record;
  };
  const Case cases[] = {
      {"folders", "name", folder("f1", "x", at(1))},
      {"sentences", "englishText", sentence("s1", "a1", at(1))},
      {"sentences", "chineseText", sentence("s2", "a1", at(1))},
      {"words", "meaning", word("apple", at(1))},
  };
  for (const Case& c : cases) {
    for (const std::size_t size : {limit, limit + 1}) {
      Json record = c.record;
      record[c.field] = std::string(size, 'x');
      auto answer = pushOnce(a, c.table, {record});
      ASSERT_EQ(statusOf(answer), 200) << c.table << "." << c.field << " of " << size;
      const Json refused = refusedOf(answer);
      ASSERT_EQ(refused.size(), size > limit ? 1u : 0u) << c.table << "." << c.field << " of " << size;
      if (size > limit) {
        EXPECT_EQ(refused[0]["code"], "INVALID_RECORD") << c.table << "." << c.field;
        EXPECT_EQ(refused[0]["error"], "文本超过 16 KiB 的上限") << c.table << "." << c.field;
        EXPECT_EQ(refused[0]["key"], c.record.contains("word") ? c.record["word"] : c.record["id"]);
        EXPECT_EQ(bodyOf(answer)["count"], 0);
      }
    }
  }
}

TEST_F(SyncTest, APullPageStaysWithinAFewMegabytesAndSaysThereIsMore) {
  auto a = as(_a);
  auto b = as(_b);
  std::vector<Json> words;
  for (int i = 0; i < 500; ++i) words.push_back(word("w" + std::to_string(i), at(1), 1, 2.5, "2024-05-10T00:00:00.000Z",
                                                     std::string(15000, 'm')));
  push(a, "words", words);

  // As the desktop client pulls: its page size as the limit, the offset growing by it, while "hasMore".
  std::set<std::string> seen;
  int pages = 0;
  for (int offset = 0;; offset += 500) {
    auto answer = b.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", offset}, {"limit", 500}});
    ASSERT_EQ(statusOf(answer), 200);
    EXPECT_LT(answer->body.size(), 4u << 20) << "page " << pages;
    const Json page = bodyOf(answer);
    for (const Json& r : page["records"]) EXPECT_TRUE(seen.insert(r["word"].get<std::string>()).second) << r["word"];
    ++pages;
    if (!page["hasMore"].get<bool>() || pages > 20) break;
  }
  EXPECT_EQ(seen.size(), words.size());
  EXPECT_GT(pages, 1);
}

TEST_F(SyncTest, APageEndedEarlyLosesNoRowWhenTheNextStartsAfterTheRowsItHeld) {
  auto a = as(_a);
  std::vector<Json> words;
  for (int i = 0; i < 500; ++i) words.push_back(word("w" + std::to_string(i), at(1), 1, 2.5, "2024-05-10T00:00:00.000Z",
                                                     std::string(15000, 'm')));
  push(a, "words", words);

  // As the desktop client pulls now: the next offset after the rows held. A restart between
  // pages forgets where the last page ended, so the service counts rows from the start.
  for (const bool restartBetweenPages : {false, true}) {
    std::set<std::string> seen;
    int pages = 0;
    for (int offset = 0;;) {
      auto b = as(_b);
      auto answer = b.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", offset}, {"limit", 500}});
      ASSERT_EQ(statusOf(answer), 200);
      const Json page = bodyOf(answer);
      for (const Json& r : page["records"]) seen.insert(r["word"].get<std::string>());
      offset += static_cast<int>(page["records"].size());
      if (!page["hasMore"].get<bool>() || ++pages > 20) break;
      if (restartBetweenPages) restart(serviceArgs());
    }
    EXPECT_EQ(seen.size(), words.size()) << (restartBetweenPages ? "with restarts" : "without restarts");
    EXPECT_GT(pages, 1);
  }
}

}  // namespace
}  // namespace sonavi::service::test
