// Sync push and pull: paging, watermarks, deletions, conflicts, isolation between accounts.
#include <map>
#include <regex>
#include <set>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

// Used with regex_match, which must cover the whole string: exactly three decimals and a final Z,
// with no other offset form accepted.
const std::regex apiTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");

TEST_F(SyncTest, PagesOfFiftyWithHasMoreAndAWatermark) {
  auto a = as(_a);
  std::vector<Json> words;
  // Each word has its own key and its own time, from at(0) to at(119), which is 07:01:59.
  for (int i = 0; i < 120; ++i) words.push_back(word("w" + std::to_string(i), at(i)));
  push(a, "words", words);

  auto b = as(_b);
  const PullRun run = pull(b, "words", std::nullopt);
  ASSERT_EQ(run.pages.size(), 3u);
  // 120 records at 50 a page leave 20 for the third page, the only one that may say hasMore is
  // false.
  const std::size_t sizes[] = {50, 50, 20};
  const bool more[] = {true, true, false};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(run.pages[i]["records"].size(), sizes[i]);
    EXPECT_EQ(run.pages[i]["hasMore"], more[i]);
    EXPECT_TRUE(std::regex_match(run.pages[i]["maxUpdatedAt"].get<std::string>(), apiTime));
  }
  std::set<std::string> seen;
  for (const auto& r : run.records) seen.insert(r["word"].get<std::string>());
  // The page sizes already add up to 120, so 120 different words also prove that no record came
  // twice.
  EXPECT_EQ(seen.size(), 120u);

  // Nothing changed since the watermark: an empty page without a watermark of its own.
  const PullRun again = pull(b, "words", run.watermark);
  ASSERT_EQ(again.pages.size(), 1u);
  EXPECT_TRUE(again.records.empty());
  EXPECT_EQ(again.pages[0]["hasMore"], false);
  // A client gets no new watermark from an empty page and has to go on with the one it had.
  EXPECT_FALSE(again.pages[0].contains("maxUpdatedAt"));
}

TEST_F(SyncTest, EveryTableKeepsItsWireFormInOrder) {
  // Parents come before children: the folder before its file, the file before its sentence, the
  // sentence and word before their link. Each table is pulled right after its push and holds that
  // one record.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"folders", folder("f1", "Lesson", at(1))},
      {"audio_files", audioFile("a1", "f1", at(2))},
      {"groups", group("g1", at(3))},
      {"sentences", sentence("s_1_0_7", "a1", at(4))},
      {"words", word("apple", at(5))},
      {"sentence_words", link("s_1_0_7", "apple", at(6))},
      {"review_histories", history("wh_1", "word", "apple", at(7))},
  };
  auto a = as(_a);
  auto b = as(_b);
  for (const auto& [table, record] : cases) {
    push(a, table, {record});
    const PullRun run = pull(b, table, std::nullopt);
    ASSERT_EQ(run.records.size(), 1u) << table;
    // Comparing the dumped text is stricter than comparing values: 2250.0 and 2250 are equal as
    // Json numbers but differ as text.
    EXPECT_EQ(run.records[0].dump(), record.dump()) << table;
  }
}

TEST_F(SyncTest, TimesComeBackInUtcWithMilliseconds) {
  auto a = as(_a);
  // 15:08:09 at +08:00 is 07:08:09 in UTC. The fourth decimal is lost, so .1234 comes back as
  // .123, and a time without decimals gains .000.
  Json record = folder("f1", "n", "2024-05-06T15:08:09.1234+08:00");
  record["createdAt"] = "2024-05-06T07:08:09Z";
  push(a, "folders", {record});
  const Json pulled = pull(a, "folders", std::nullopt).records.at(0);
  EXPECT_EQ(pulled["updatedAt"], "2024-05-06T07:08:09.123Z");
  EXPECT_EQ(pulled["createdAt"], "2024-05-06T07:08:09.000Z");
}

TEST_F(SyncTest, ADeletionOnOneDeviceReachesTheOther) {
  auto a = as(_a);
  auto b = as(_b);
  push(a, "folders", {folder("f1", "Lesson", at(1)), folder("f2", "Other", at(1))});
  const PullRun first = pull(b, "folders", std::nullopt);
  ASSERT_EQ(first.records.size(), 2u);

  push(b, "folders", {folder("f1", "Lesson", at(2), true)});
  // The watermark came from B's pull but is used by A: both devices belong to one account. f2 has
  // not changed since, so the deletion is the only record listed.
  const PullRun second = pull(a, "folders", first.watermark);
  ASSERT_EQ(second.records.size(), 1u);
  EXPECT_EQ(second.records[0]["id"], "f1");
  EXPECT_EQ(second.records[0]["isDeleted"], true);

  // A device that starts from nothing also learns of the deletion.
  const PullRun fresh = pull(a, "folders", std::nullopt);
  // The two records are the live f2 and f1 with its deletion mark. A deleted folder stays in the
  // list, otherwise a device that still holds it would never hear of the deletion.
  EXPECT_EQ(fresh.records.size(), 2u);
}

TEST_F(SyncTest, AFolderDeletionTakesItsFilesSentencesAndLinksButNotTheLog) {
  auto a = as(_a);
  push(a, "folders", {folder("f1", "Lesson", at(1))});
  // a2 names a folder that was never pushed. It is stored all the same and serves as the branch
  // that the deletion of f1 must leave alone.
  push(a, "audio_files", {audioFile("a1", "f1", at(1)), audioFile("a2", "other", at(1))});
  push(a, "sentences", {sentence("s1", "a1", at(1)), sentence("s2", "a2", at(1))});
  push(a, "sentence_words", {link("s1", "apple", at(1)), link("s2", "apple", at(1))});
  push(a, "review_histories", {history("sh_1", "sentence", "s1", at(1)), history("sh_2", "sentence", "s2", at(1))});

  // Only the folder is pushed as deleted. The service itself has to find a1 through its folder, s1
  // through a1, and the link through s1.
  push(a, "folders", {folder("f1", "Lesson", at(9), true)});

  auto b = as(_b);
  // One map serves three tables, which works because the ids differ between them. Reading an id
  // that was not pulled gives false, so sh_1 is counted first to show that its entry is really
  // there and not just missing.
  std::map<std::string, bool> deleted;
  for (const char* table : {"audio_files", "sentences", "review_histories"})
    for (const auto& r : pull(b, table, std::nullopt).records) deleted[r["id"]] = r.value("isDeleted", false);
  EXPECT_TRUE(deleted["a1"]);
  EXPECT_TRUE(deleted["s1"]);
  ASSERT_EQ(deleted.count("sh_1"), 1u);
  EXPECT_FALSE(deleted["sh_1"]) << "the review log is history";
  EXPECT_FALSE(deleted["a2"]);
  EXPECT_FALSE(deleted["s2"]);
  EXPECT_FALSE(deleted["sh_2"]);
  const PullRun links = pull(b, "sentence_words", std::nullopt);
  // A link has no isDeleted field, so links of a deleted sentence are not listed with a mark; they
  // are simply gone from the pull.
  ASSERT_EQ(links.records.size(), 1u);
  EXPECT_EQ(links.records[0]["sentenceId"], "s2");
}

// An older push changes nothing, but the record it lost to is listed again: the device that
// pushed it counts its change as sent, and must pull the kept one whatever its watermark (with
// its clock behind, its change may be older than a change it had already pulled).
TEST_F(SyncTest, TheLaterUpdateWinsAndAnOlderOneGetsTheKeptRecordBack) {
  auto a = as(_a);
  auto b = as(_b);
  push(a, "folders", {folder("f1", "new name", at(10))});
  // This watermark already covers the kept record at(10). Without being listed again after the
  // losing push at(5), the record would not appear in the next pull from here.
  const PullRun before = pull(b, "folders", std::nullopt);
  push(b, "folders", {folder("f1", "old name", at(5))});
  const PullRun after = pull(b, "folders", before.watermark);
  ASSERT_EQ(after.records.size(), 1u);
  EXPECT_EQ(after.records[0]["name"], "new name");
  EXPECT_EQ(after.records[0]["updatedAt"], at(10));
  // The same rule with a deletion as the kept record: the mark at(30) beats the live word at(20),
  // and B, which already pulled the mark once, gets it again.
  push(a, "words", {deleted(word("pear", at(1)), at(30))});
  const PullRun seen = pull(b, "words", std::nullopt);
  push(b, "words", {word("pear", at(20), 3)});  // captured again on a clock behind
  const PullRun answer = pull(b, "words", seen.watermark);
  ASSERT_EQ(answer.records.size(), 1u);
  EXPECT_EQ(answer.records[0]["isDeleted"], true);
  EXPECT_EQ(answer.records[0]["updatedAt"], at(30));
  // Pushing the kept record itself again lists nothing new.
  const PullRun last = pull(b, "folders", after.watermark);
  push(b, "folders", {after.records[0]});
  // Nothing changed in folders since after, so last may have no watermark; the pull then falls
  // back on the one before it. An equal updatedAt counts as no change, otherwise two devices could
  // keep sending each other the same record.
  EXPECT_TRUE(pull(b, "folders", last.watermark.value_or(*after.watermark)).records.empty());
  EXPECT_EQ(pull(a, "folders", std::nullopt).records.at(0)["name"], "new name");
  push(b, "folders", {folder("f1", "newest name", at(11))});
  // Pulling from the oldest watermark still gives the newest name first: changes to one record do
  // not pile up as old versions ahead of it.
  EXPECT_EQ(pull(a, "folders", before.watermark).records.at(0)["name"], "newest name");
}

TEST_F(SyncTest, ADeletionWinsOverALaterEdit) {
  auto a = as(_a);
  auto b = as(_b);
  push(a, "sentences", {sentence("s1", "a1", at(10))});
  // The deletion is older, at(5) against at(10), and by the later-update rule it would lose. For
  // deletions the order of the times does not count here.
  Json deletion = sentence("s1", "a1", at(5));
  deletion["isDeleted"] = true;
  push(b, "sentences", {deletion});
  const PullRun run = pull(a, "sentences", std::nullopt);
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0]["isDeleted"], true);
}

// The newer push of a word is the device's latest rating and is kept whole;
// mixing in the stored schedule (earlier "nextReview", longer interval) would
// undo that rating on the device that made it.
TEST_F(SyncTest, TheNewerRecordIsKeptWholeSoARatingIsNeverUndone) {
  // stored is pushed first and pushed second; the remaining fields are what a pull must return
  // after both.
  struct Case {
    const char* name;
    Json stored;
    Json pushed;
    int interval;
    double ease;
    const char* nextReview;
    const char* meaning;
  };
  // Each case would come out wrong if fields were merged. Taking the earlier nextReview would turn
  // 2024-03-07 back into 2024-03-02 in the second case, and taking the longer interval would turn
  // 1 back into 20 in the third. In the first case the whole stored record stays, meaning
  // included.
  const Case cases[] = {
      {"older push changes nothing", word("w", at(10), 2, 2.1, "2024-06-12T00:00:00.000Z", "local"),
       word("w", at(5), 5, 2.3, "2024-06-10T00:00:00.000Z", "remote"), 2, 2.1, "2024-06-12T00:00:00.000Z", "local"},
      {"a good rating moves the review later", word("w", at(5), 1, 2.5, "2024-03-02T00:00:00.000Z", "local"),
       word("w", at(10), 5, 2.5, "2024-03-07T00:00:00.000Z", "local"), 5, 2.5, "2024-03-07T00:00:00.000Z", "local"},
      {"again after a long interval", word("w", at(5), 20, 2.5, "2024-06-30T00:00:00.000Z", "local"),
       word("w", at(10), 1, 2.3, "2024-06-11T00:00:00.000Z", "remote"), 1, 2.3, "2024-06-11T00:00:00.000Z",
       "remote"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // All cases use the word "w", so each needs an account of its own. In a shared one, the first
    // case's record at(10) would beat the second case's stored record at(5).
    const Login login = loginAs(service(), "case" + std::to_string(++n) + "@example.com");
    auto api = as(login);
    push(api, "words", {c.stored});
    push(api, "words", {c.pushed});
    const Json kept = pull(api, "words", std::nullopt).records.at(0);
    EXPECT_EQ(kept["interval"], c.interval) << c.name;
    EXPECT_DOUBLE_EQ(kept["easeFactor"].get<double>(), c.ease) << c.name;
    EXPECT_EQ(kept["nextReview"], c.nextReview) << c.name;
    EXPECT_EQ(kept["meaning"], c.meaning) << c.name;
  }
}

TEST_F(SyncTest, ANewerSentenceWithoutANextReviewIsKeptAsPushed) {
  auto a = as(_a);
  Json with = sentence("s1", "a1", at(5));
  with["nextReview"] = "2024-06-01T00:00:00.000Z";
  Json without = sentence("s1", "a1", at(10));
  // The key is removed, not set to null. The service must accept that and must not fill the gap
  // with the date from the older record. Whether it answers with null or leaves the key out is
  // open.
  without.erase("nextReview");
  push(a, "sentences", {with});
  push(a, "sentences", {without});
  const Json kept = pull(a, "sentences", std::nullopt).records.at(0);
  EXPECT_TRUE(!kept.contains("nextReview") || kept["nextReview"].is_null());
  EXPECT_EQ(kept["updatedAt"], without["updatedAt"]);
}

TEST_F(SyncTest, LinksAndLogEntriesAreStoredOnce) {
  auto a = as(_a);
  push(a, "review_histories", {history("wh_1", "word", "apple", at(1))});
  // Same id, later reviewedAt and another rating: for a log entry the first push stays, unlike
  // records with updatedAt, where the later one wins. The repeated push is not refused either, so
  // a device can send its log again.
  Json changed = history("wh_1", "word", "apple", at(2));
  changed["rating"] = "again";
  push(a, "review_histories", {changed});
  const PullRun run = pull(a, "review_histories", std::nullopt);
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_EQ(run.records[0]["rating"], "good");
}

TEST_F(SyncTest, ARecordChangedDuringAPullIsNotSkipped) {
  auto a = as(_a);
  std::vector<Json> words;
  for (int i = 0; i < 60; ++i) words.push_back(word("w" + std::to_string(i), at(i)));
  push(a, "words", words);

  auto b = as(_b);
  // Pages are requested by hand because the change has to fall between the first and the second.
  auto first = bodyOf(b.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", 50}}));
  ASSERT_EQ(first["records"].size(), 50u);
  // Device A changes a record that the first page already carried.
  const std::string changedWord = first["records"][3]["word"];
  // If the offset simply counted rows in a list where the changed word had moved to the end, the
  // 51st word would slide into place 50 and offset 50 would step over it. The service must go on
  // from where the first page ended.
  push(a, "words", {word(changedWord, at(100), 9)});
  auto second = bodyOf(b.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 50}, {"limit", 50}}));

  std::set<std::string> seen;
  for (const auto& page : {first, second})
    for (const auto& r : page["records"]) seen.insert(r["word"].get<std::string>());
  // The changed word comes in both pages, so the set is what counts: 60 different words mean no
  // gap, and repeats are allowed.
  EXPECT_EQ(seen.size(), 60u);
  bool changedCame = false;
  // Interval 9 appears only in the new version, so this tells the change apart from a repeat of
  // the old record.
  for (const auto& r : second["records"]) changedCame |= r["word"] == changedWord && r["interval"] == 9;
  EXPECT_TRUE(changedCame);
}

TEST_F(SyncTest, APullGoesOnAfterARestartWithoutSkipping) {
  auto a = as(_a);
  std::vector<Json> words;
  for (int i = 0; i < 60; ++i) words.push_back(word("w" + std::to_string(i), at(i)));
  push(a, "words", words);
  auto b = as(_b);
  auto first = bodyOf(b.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", 50}}));
  ASSERT_EQ(first["records"].size(), 50u);

  // The pull is cut in two by a restart, with the first page taken before it and the change made
  // after it. Where the pull had got to must not depend on memory that the old process held.
  restart({"--dev"});
  auto a2 = as(_a);
  const std::string changedWord = first["records"][3]["word"];
  push(a2, "words", {word(changedWord, at(100), 9)});
  auto b2 = as(_b);
  auto second = bodyOf(b2.post("/api/sync/pull", {{"table", "words"}, {"lastSyncAt", nullptr}, {"offset", 50}, {"limit", 50}}));
  std::set<std::string> seen;
  for (const auto& page : {first, second})
    for (const auto& r : page["records"]) seen.insert(r["word"].get<std::string>());
  // As above, repeats are fine and a missing word is not.
  EXPECT_EQ(seen.size(), 60u);
}

TEST_F(SyncTest, AccountsDoNotSeeEachOthersRecords) {
  auto a = as(_a);
  push(a, "words", {word("secret", at(1))});
  auto other = as(loginAs(service(), "other@example.com"));
  // The same key with a later time: if records were matched by word alone, at(50) would replace
  // the first account's record at(1). Both accounts are read back, so a leak in either direction
  // shows.
  push(other, "words", {word("secret", at(50), 1, 2.5, "2024-05-10T00:00:00.000Z", "theirs")});
  const PullRun mine = pull(a, "words", std::nullopt);
  ASSERT_EQ(mine.records.size(), 1u);
  EXPECT_EQ(mine.records[0]["meaning"], "m");
  EXPECT_EQ(pull(other, "words", std::nullopt).records.at(0)["meaning"], "theirs");
}

TEST_F(SyncTest, RecordsOfTheWrongShapeAreRefusedAloneAndTheRestIsStored) {
  // Sets one field to a value, or removes it when the value is the discarded one. It works on its
  // own copy of the record.
  auto withChange = [](Json record, const char* key, Json value) {
    if (value.is_discarded()) record.erase(key);
    else record[key] = value;
    return record;
  };
  // Null cannot stand for "remove the key", since null is itself one of the values under test.
  const Json gone = Json(Json::value_t::discarded);
  struct Case {
    const char* table;
    Json record;
  };
  // Each record is wrong in one way: a type that is close but not right (0 for a boolean, "1" for
  // a number), an unreadable time, a missing or empty key field, null where the table does not
  // allow it, or no object at all.
  const Case cases[] = {
      {"folders", withChange(folder("f", "n", at(1)), "sortOrder", "1")},
      {"folders", withChange(folder("f", "n", at(1)), "isDeleted", 0)},
      {"folders", withChange(folder("f", "n", at(1)), "updatedAt", "yesterday")},
      {"folders", withChange(folder("f", "n", at(1)), "id", gone)},
      {"folders", withChange(folder("f", "n", at(1)), "id", "")},
      {"audio_files", withChange(audioFile("a", "f", at(1)), "duration", 1.5)},
      {"sentences", withChange(sentence("s", "a", at(1)), "startTime", "0")},
      {"sentences", withChange(sentence("s", "a", at(1)), "nextReview", 5)},
      {"words", withChange(word("w", at(1)), "nextReview", nullptr)},
      {"words", withChange(word("w", at(1)), "easeFactor", nullptr)},
      {"sentence_words", withChange(link("s", "w", at(1)), "addedAt", gone)},
      {"review_histories", withChange(history("h", "word", "w", at(1)), "intervalAfter", "3")},
      {"groups", Json::array()},
      {"groups", Json("group")},
  };
  auto a = as(_a);
  for (const auto& c : cases) {
    // The good record's key differs from the bad one's, so a bad record that got stored would
    // raise the count to 2. Cases of one table push the same good record again, which keeps the
    // count at 1.
    const Json good = std::string(c.table) == "sentence_words" ? link("s0", "w0", at(1))
                      : std::string(c.table) == "review_histories" ? history("h0", "word", "w0", at(1))
                      : std::string(c.table) == "words"            ? word("w0", at(1))
                      : std::string(c.table) == "sentences"        ? sentence("s0", "a", at(1))
                      : std::string(c.table) == "audio_files"      ? audioFile("a0", "f", at(1))
                      : std::string(c.table) == "groups"           ? group("g0", at(1))
                                                                   : folder("f0", "n", at(1));
    // The request as a whole succeeds with 200 and the refusal is reported per record. The bad
    // record is second, so index 1 shows that positions count from 0 in the pushed list.
    auto answer = a.post("/api/sync/push", {{"table", c.table}, {"records", {good, c.record}}});
    ASSERT_EQ(statusOf(answer), 200) << c.table << " " << c.record.dump();
    const Json refused = refusedOf(answer);
    ASSERT_EQ(refused.size(), 1u) << c.table << " " << c.record.dump();
    EXPECT_EQ(refused[0]["index"], 1) << c.table;
    EXPECT_EQ(refused[0]["code"], "INVALID_RECORD") << c.table;
    // The message is compared word for word, so changing it in the service means changing it here
    // too.
    EXPECT_EQ(refused[0]["error"], "同步数据格式错误") << c.table;
    EXPECT_EQ(pull(a, c.table, std::nullopt).records.size(), 1u) << c.table << ": the good record is stored";
  }
}

TEST_F(SyncTest, BadPushAndPullRequestsAreRefused) {
  struct Case {
    const char* path;
    std::string body;
  };
  // Bodies are raw text because one of them is JSON cut off in the middle, which a Json value
  // could not express. The others are well formed but name an unknown table, leave out records, or
  // give a field a wrong type or range, such as offset -50 or limit 0.
  const Case cases[] = {
      {"/api/sync/push", R"({"table":"folders","records":{}})"},
      {"/api/sync/push", R"({"table":"folders"})"},
      {"/api/sync/push", R"({"table":"settings","records":[]})"},
      {"/api/sync/push", R"({"table":7,"records":[]})"},
      {"/api/sync/push", R"({"table":"folders","records":[)"},
      {"/api/sync/pull", R"({"table":"nothing","lastSyncAt":null,"offset":0,"limit":50})"},
      {"/api/sync/pull", R"({"table":"folders","lastSyncAt":"soon","offset":0,"limit":50})"},
      {"/api/sync/pull", R"({"table":"folders","lastSyncAt":5,"offset":0,"limit":50})"},
      {"/api/sync/pull", R"({"table":"folders","lastSyncAt":null,"offset":-50,"limit":50})"},
      {"/api/sync/pull", R"({"table":"folders","lastSyncAt":null,"offset":"0","limit":50})"},
      {"/api/sync/pull", R"({"table":"folders","lastSyncAt":null,"offset":0,"limit":0})"},
      {"/api/sync/pull", R"({"table":"folders","lastSyncAt":null,"offset":0,"limit":50.5})"},
  };
  auto a = as(_a);
  for (const auto& c : cases) {
    auto answer = a.postRaw(c.path, c.body);
    EXPECT_EQ(statusOf(answer), 400) << c.body;
    // Only the presence of an error code is checked, so the codes themselves can differ from case
    // to case.
    EXPECT_FALSE(codeOf(answer).empty()) << c.body;
  }
  // A request without a login gets 401, not the 400 of a bad body.
  EXPECT_EQ(statusOf(anonymous().post("/api/sync/pull", {{"table", "folders"}, {"lastSyncAt", nullptr}})), 401);
}

}  // namespace
}  // namespace sonavi::service::test
