// What a pushed deletion does to other records: links of a deleted word or sentence go, the
// review log stays as history.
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

}  // namespace
}  // namespace sonavi::service::test
