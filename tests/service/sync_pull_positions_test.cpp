// Where a paged pull goes on: positions kept per account, a lost one starts the pull again from its
// watermark, and the service's own sweep of what pulls no longer need.
#include <chrono>
#include <set>
#include <thread>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

std::string linkKey(const Json& link) { return link["sentenceId"].get<std::string>() + "_" + link["word"].get<std::string>(); }

// Each call is a connection of its own; on a loaded machine the service may not have counted the
// last ones closed yet and refuses a connection past its share for this address (429): wait, as a
// client does, and ask again.
auto pullAgainWhenRefused(ApiSession& api, const Json& request) {
  auto answer = api.post("/api/sync/pull", request);
  for (int retry = 0; statusOf(answer) == 429 && retry < 100; ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = api.post("/api/sync/pull", request);
  }
  return answer;
}

// A page of one record each time, with a watermark of its own, so that every pull leaves a position
// that nothing uses again.
void leavePositions(ApiSession& api, int count) {
  for (int i = 0; i < count; ++i) {
    char since[40];
    std::snprintf(since, sizeof since, "2024-01-01T00:%02d:%02d.%03dZ", i / 60000, i / 1000 % 60, i % 1000);
    auto answer = pullAgainWhenRefused(api, {{"table", "words"}, {"lastSyncAt", since}, {"offset", 0}, {"limit", 1}});
    ASSERT_EQ(statusOf(answer), 200);
    ASSERT_TRUE(bodyOf(answer)["hasMore"].get<bool>()) << "each pull must end early and leave a position";
  }
}

// Device B pulls the links page by page while a sentence whose links its first page carried is
// deleted (its links leave the log), and meanwhile more pull positions are made than the service
// keeps: by another account, or by B's own account. Every live link must still reach B.
TEST_F(SyncTest, APagedPullSkipsNoRowWhateverOtherPullsDoMeanwhile) {
  enum class Flood { anotherAccount, sameAccount };
  for (const Flood flood : {Flood::anotherAccount, Flood::sameAccount}) {
    SCOPED_TRACE(flood == Flood::anotherAccount ? "another account" : "the same account");
    restart({"--dev"});
    const std::string email = flood == Flood::anotherAccount ? "flood-a@example.com" : "flood-b@example.com";
    Login a = login(email, "device A");
    Login b = login(email, "device B");
    auto deviceA = as(a);
    auto deviceB = as(b);
    push(deviceA, "sentences", {sentence("s_1", "f1", at(1)), sentence("s_2", "f1", at(1))});
    std::vector<Json> links;
    for (int i = 0; i < 20; ++i) links.push_back(link("s_1", "one" + std::to_string(i), at(2)));
    for (int i = 0; i < 40; ++i) links.push_back(link("s_2", "two" + std::to_string(i), at(3)));
    push(deviceA, "sentence_words", links);
    push(deviceA, "words", {word("apple", at(4)), word("pear", at(4))});

    std::set<std::string> seen;
    auto first = bodyOf(deviceB.post("/api/sync/pull",
                                     {{"table", "sentence_words"}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", 50}}));
    ASSERT_EQ(first["records"].size(), 50u);
    ASSERT_TRUE(first["hasMore"].get<bool>());
    for (const auto& r : first["records"]) seen.insert(linkKey(r));

    Json gone = sentence("s_1", "f1", at(5));
    gone["isDeleted"] = true;
    push(deviceA, "sentences", {gone});

    if (flood == Flood::anotherAccount) {
      auto other = as(login("other@example.com", "their device"));
      push(other, "words", {word("kiwi", at(4)), word("plum", at(4))});
      leavePositions(other, 10001);
    } else {
      leavePositions(deviceB, 10001);
    }

    int64_t offset = 50;
    for (int pages = 0; pages < 10; ++pages) {
      auto answer = pullAgainWhenRefused(
          deviceB, {{"table", "sentence_words"}, {"lastSyncAt", nullptr}, {"offset", offset}, {"limit", 50}});
      ASSERT_EQ(statusOf(answer), 200);
      auto page = bodyOf(answer);
      for (const auto& r : page["records"]) seen.insert(linkKey(r));
      if (!page.value("hasMore", false)) break;
      offset += page["records"].empty() ? 50 : static_cast<int64_t>(page["records"].size());
    }
    int live = 0;
    for (int i = 0; i < 40; ++i) live += seen.count("s_2_two" + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(live, 40) << "live links of the sentence that stayed, pulled by B";
  }
}

// Superseded log rows are dropped by the service's sweep, with no push to set it off.
TEST_F(SyncTest, SupersededLogRowsGoOnTheServicesOwnSchedule) {
  restart({"--dev", "--sync-sweep-seconds", "1"});
  auto a = as(_a);
  push(a, "words", {word("apple", at(1))});
  push(a, "words", {word("apple", at(2), 2)});
  push(a, "words", {word("apple", at(3), 3)});
  const std::string count = "SELECT COUNT(*) FROM sync_log WHERE rkey = 'apple'";
  EXPECT_EQ(runOnDatabase(_dir.path(), count).value, "3");
  std::optional<std::string> rows;
  for (int i = 0; i < 60; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rows = runOnDatabase(_dir.path(), count).value;
    if (rows == "1") break;
  }
  EXPECT_EQ(rows, "1");
  // The kept row still brings the latest change.
  auto b = as(_b);
  const PullRun run = pull(b, "words", std::nullopt);
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0]["interval"], 3);
}

}  // namespace
}  // namespace sonavi::service::test
