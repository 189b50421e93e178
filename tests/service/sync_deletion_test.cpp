// What a pushed deletion does to other records: links of a deleted word or sentence go, the
// review log stays as history, and a deleted group hands its words and sentences to "default".
#include <map>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

// Pulled records by key ("word" for words, "id" otherwise).
std::map<std::string, Json> byKey(const PullRun& run, const char* key = "id") {
  std::map<std::string, Json> out;
  for (const auto& r : run.records) out[r[key].get<std::string>()] = r;
  return out;
}

Json deleted(Json record, const std::string& updatedAt) {
  record["isDeleted"] = true;
  record["updatedAt"] = updatedAt;
  return record;
}

TEST_F(SyncTest, DeletingAWordOrASentenceRemovesItsLinksAndKeepsItsLogEntries) {
  auto a = as(_a);
  auto b = as(_b);
  push(a, "words", {word("apple", at(1)), word("pear", at(1))});
  push(a, "sentences", {sentence("s1", "a1", at(1)), sentence("s2", "a1", at(1))});
  push(a, "sentence_words", {link("s1", "pear", at(1)), link("s2", "apple", at(1)), link("s2", "pear", at(1))});
  push(a, "review_histories", {history("wh_1", "word", "apple", at(1)), history("sh_1", "sentence", "s1", at(1))});
  const PullRun logBefore = pull(b, "review_histories", std::nullopt);

  push(a, "words", {deleted(word("apple", at(1)), at(9))});
  push(a, "sentences", {deleted(sentence("s1", "a1", at(1)), at(9))});

  // The log got no change at all, and a device starting from nothing gets both entries live.
  EXPECT_TRUE(pull(b, "review_histories", logBefore.watermark).records.empty());
  const auto log = byKey(pull(b, "review_histories", std::nullopt));
  ASSERT_EQ(log.size(), 2u);
  for (const char* id : {"wh_1", "sh_1"}) EXPECT_FALSE(log.at(id).value("isDeleted", false)) << id;

  const PullRun links = pull(b, "sentence_words", std::nullopt);
  ASSERT_EQ(links.records.size(), 1u);
  EXPECT_EQ(links.records[0]["sentenceId"], "s2");
  EXPECT_EQ(links.records[0]["word"], "pear");
}

TEST_F(SyncTest, ALogEntryPushedAsDeletedIsMarkedDeleted) {
  auto a = as(_a);
  push(a, "review_histories", {history("wh_1", "word", "apple", at(1)), history("wh_2", "word", "apple", at(2))});
  Json gone = history("wh_1", "word", "apple", at(1));
  gone["isDeleted"] = true;
  push(a, "review_histories", {gone});
  auto b = as(_b);
  const auto log = byKey(pull(b, "review_histories", std::nullopt));
  EXPECT_EQ(log.at("wh_1").value("isDeleted", false), true);
  EXPECT_EQ(log.at("wh_2").value("isDeleted", false), false);
}

TEST_F(SyncTest, TheDefaultGroupCannotBeDeleted) {
  auto a = as(_a);
  Json home = group("default", at(1));
  home["isDefault"] = true;
  push(a, "groups", {home});
  auto answer = pushOnce(a, "groups", {group("g2", at(2)), deleted(home, at(3))});
  EXPECT_EQ(statusOf(answer), 400);
  EXPECT_EQ(codeOf(answer), "INVALID_RECORD");
  EXPECT_NE(bodyOf(answer).value("message", "").find("record 1"), std::string::npos);
  // Refused also when the service has never seen the group.
  auto fresh = as(loginAs(service(), "fresh@example.com"));
  EXPECT_EQ(statusOf(pushOnce(fresh, "groups", {deleted(home, at(3))})), 400);
  EXPECT_TRUE(pull(fresh, "groups", std::nullopt).records.empty());

  auto b = as(_b);
  const auto groups = byKey(pull(b, "groups", std::nullopt));
  ASSERT_EQ(groups.size(), 1u) << "nothing of the refused push is stored";
  EXPECT_FALSE(groups.at("default")["isDeleted"].get<bool>());
}

TEST_F(SyncTest, DeletingAGroupMovesItsWordsAndSentencesToDefault) {
  auto a = as(_a);
  auto b = as(_b);
  auto inGroup = [](Json record, const std::string& groupId) {
    record["groupId"] = groupId;
    return record;
  };
  push(a, "groups", {group("g1", at(1)), group("g2", at(1))});
  push(a, "words", {inGroup(word("apple", at(5), 7, 2.3, "2024-06-01T00:00:00.000Z"), "g1"),
                    inGroup(word("pear", at(30), 3, 2.1, "2024-06-02T00:00:00.000Z"), "g1"),
                    inGroup(word("plum", at(5)), "g2")});
  Json s1 = inGroup(sentence("s1", "a1", at(5)), "g1");
  s1["interval"] = 4;
  s1["easeFactor"] = 2.2;
  s1["nextReview"] = "2024-06-03T00:00:00.000Z";
  push(a, "sentences", {s1});
  push(a, "review_histories", {history("wh_1", "word", "apple", at(5), "g1")});
  std::map<std::string, std::optional<std::string>> since;
  for (const char* table : {"words", "sentences", "review_histories"}) since[table] = pull(b, table, std::nullopt).watermark;

  push(a, "groups", {deleted(group("g1", at(1)), at(20))});

  // Each moved record comes as a change; its time is the later of its own and the deletion's.
  const auto words = byKey(pull(b, "words", since["words"]), "word");
  ASSERT_EQ(words.size(), 2u) << "plum of another group is not touched";
  struct Moved {
    const char* word;
    int interval;
    double ease;
    const char* nextReview;
    std::string updatedAt;
  };
  for (const Moved& m : {Moved{"apple", 7, 2.3, "2024-06-01T00:00:00.000Z", at(20)},
                         Moved{"pear", 3, 2.1, "2024-06-02T00:00:00.000Z", at(30)}}) {
    const Json& w = words.at(m.word);
    EXPECT_EQ(w["groupId"], "default") << m.word;
    EXPECT_EQ(w["isDeleted"], false) << m.word;
    EXPECT_EQ(w["updatedAt"], m.updatedAt) << m.word;
    EXPECT_EQ(w["interval"], m.interval) << m.word;
    EXPECT_DOUBLE_EQ(w["easeFactor"].get<double>(), m.ease) << m.word;
    EXPECT_EQ(w["nextReview"], m.nextReview) << m.word;
  }

  const PullRun sentences = pull(b, "sentences", since["sentences"]);
  ASSERT_EQ(sentences.records.size(), 1u);
  Json expected = s1;
  expected["groupId"] = "default";
  expected["updatedAt"] = at(20);
  EXPECT_EQ(sentences.records[0].dump(), expected.dump());

  EXPECT_TRUE(pull(b, "review_histories", since["review_histories"]).records.empty());
  EXPECT_EQ(byKey(pull(b, "groups", std::nullopt)).at("g1")["isDeleted"], true);
}

}  // namespace
}  // namespace sonavi::service::test
