// What a pushed deletion does to other records: links of a deleted sentence go, a deleted word's
// are hidden until the word comes back, the review log stays as history, and a deleted group
// hands its words and sentences to "default".
#include <map>
#include <set>

#include "sync_fixture.h"

namespace sonavi::service::test {
namespace {

// Pulled records by key ("word" for words, "id" otherwise).
std::map<std::string, Json> byKey(const PullRun& run, const char* key = "id") {
  // A later record with the same key replaces an earlier one, so the size of the map counts
  // distinct keys and not pulled records.
  std::map<std::string, Json> out;
  for (const auto& r : run.records) out[r[key].get<std::string>()] = r;
  return out;
}


// Two deletions hit different ends of the links: apple takes s2-apple with it, s1 takes s1-pear.
// Only s2-pear has both ends alive and must survive.
TEST_F(SyncTest, DeletingAWordOrASentenceRemovesItsLinksAndKeepsItsLogEntries) {
  auto a = as(_a);
  auto b = as(_b);
  push(a, "words", {word("apple", at(1)), word("pear", at(1))});
  push(a, "sentences", {sentence("s1", "a1", at(1)), sentence("s2", "a1", at(1))});
  push(a, "sentence_words", {link("s1", "pear", at(1)), link("s2", "apple", at(1)), link("s2", "pear", at(1))});
  push(a, "review_histories", {history("wh_1", "word", "apple", at(1)), history("sh_1", "sentence", "s1", at(1))});
  // Taken before the deletions, so a later pull from this watermark would show any change they
  // made to the log.
  const PullRun logBefore = pull(b, "review_histories", std::nullopt);

  push(a, "words", {deleted(word("apple", at(1)), at(9))});
  push(a, "sentences", {deleted(sentence("s1", "a1", at(1)), at(9))});

  // The log got no change at all, and a device starting from nothing gets both entries live.
  EXPECT_TRUE(pull(b, "review_histories", logBefore.watermark).records.empty());
  const auto log = byKey(pull(b, "review_histories", std::nullopt));
  ASSERT_EQ(log.size(), 2u);
  // The pushed entries carry no isDeleted field, so a missing one counts as live.
  for (const char* id : {"wh_1", "sh_1"}) EXPECT_FALSE(log.at(id).value("isDeleted", false)) << id;

  // A removed link is expected to be absent from a full pull, not to come back marked as deleted.
  const PullRun links = pull(b, "sentence_words", std::nullopt);
  ASSERT_EQ(links.records.size(), 1u);
  EXPECT_EQ(links.records[0]["sentenceId"], "s2");
  EXPECT_EQ(links.records[0]["word"], "pear");
}

// The review log is history, only ever added to: an entry pushed again with "isDeleted" true
// changes nothing, so no device loses the rating it records.
TEST_F(SyncTest, ALogEntryPushedAsDeletedStaysOnEveryDevice) {
  auto a = as(_a);
  push(a, "review_histories", {history("wh_1", "word", "apple", at(1)), history("wh_2", "word", "apple", at(2))});
  const PullRun seen = pull(a, "review_histories", std::nullopt);
  Json gone = history("wh_1", "word", "apple", at(1));
  gone["isDeleted"] = true;
  push(a, "review_histories", {gone});
  auto b = as(_b);
  const auto log = byKey(pull(b, "review_histories", std::nullopt));
  EXPECT_EQ(log.at("wh_1").value("isDeleted", false), false);
  EXPECT_EQ(log.at("wh_2").value("isDeleted", false), false);
  EXPECT_TRUE(pull(b, "review_histories", seen.watermark).records.empty()) << "nothing changed";
}

// A word is keyed by its text: of its changes, deletions included, the latest wins whatever the
// order in which they arrive. A removal made offline and pushed late does not delete a later
// capture, and an older removal pushed after a newer one does not lower the kept deletion time
// (a rating made between the two would otherwise bring the word back).
TEST_F(SyncTest, OfAWordsChangesTheLatestWinsDeletionsIncluded) {
  struct Case {
    const char* name;
    std::vector<Json> pushes;  // in the order they arrive
    bool deletedAfter;
    std::string updatedAt;
  };
  const Case cases[] = {
      {"an offline removal pushed after a later capture and rating",
       {word("olive", at(1)), word("olive", at(30), 3), deleted(word("olive", at(1)), at(10))}, false, at(30)},
      {"an older removal pushed after a newer one, then a rating between them",
       {word("olive", at(1)), deleted(word("olive", at(1)), at(20)), deleted(word("olive", at(1)), at(10)),
        word("olive", at(15), 3)},
       true, at(20)},
      {"a later removal still wins", {word("olive", at(1)), word("olive", at(5), 3), deleted(word("olive", at(5)), at(9))},
       true, at(9)},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto api = as(loginAs(service(), "latest" + std::to_string(++n) + "@example.com"));
    for (const auto& record : c.pushes) push(api, "words", {record});
    const auto words = byKey(pull(api, "words", std::nullopt), "word");
    ASSERT_EQ(words.count("olive"), 1u) << c.name;
    EXPECT_EQ(words.at("olive")["isDeleted"].get<bool>(), c.deletedAfter) << c.name;
    EXPECT_EQ(words.at("olive")["updatedAt"], c.updatedAt) << c.name;
  }
}

TEST_F(SyncTest, TheDefaultGroupCannotBeDeleted) {
  auto a = as(_a);
  Json home = group("default", at(1));
  home["isDefault"] = true;
  push(a, "groups", {home});
  // The deletion is refused alone: the rest of the push is stored.
  auto answer = pushOnce(a, "groups", {group("g2", at(2)), deleted(home, at(3))});
  ASSERT_EQ(statusOf(answer), 200);
  const Json refused = refusedOf(answer);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["index"], 1);
  EXPECT_EQ(refused[0]["key"], "default");
  EXPECT_EQ(refused[0]["code"], "INVALID_RECORD");
  EXPECT_EQ(refused[0]["error"], "默认分组不能删除");
  // Refused also when the service has never seen the group.
  auto fresh = as(loginAs(service(), "fresh@example.com"));
  EXPECT_EQ(refusedOf(pushOnce(fresh, "groups", {deleted(home, at(3))})).size(), 1u);
  EXPECT_TRUE(pull(fresh, "groups", std::nullopt).records.empty());

  auto b = as(_b);
  const auto groups = byKey(pull(b, "groups", std::nullopt));
  ASSERT_EQ(groups.size(), 2u) << "the push's other record is stored";
  EXPECT_FALSE(groups.at("default")["isDeleted"].get<bool>());
  EXPECT_TRUE(groups.count("g2"));
}

// The deletion at second 20 lies between the times of apple (5) and pear (30), so both outcomes of
// the later-time rule are seen. The review values differ from the defaults of word(), so a move
// that reset them would fail.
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
  // One watermark for each table, taken before the group goes, so that the pulls below return only
  // what the deletion changed.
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
  // Only the group and the time may differ. Comparing the dumps covers every other field as well,
  // and the field order, since Json keeps insertion order.
  Json expected = s1;
  expected["groupId"] = "default";
  expected["updatedAt"] = at(20);
  EXPECT_EQ(sentences.records[0].dump(), expected.dump());

  // The log entry was made in g1 and keeps that group: history is not moved.
  EXPECT_TRUE(pull(b, "review_histories", since["review_histories"]).records.empty());
  EXPECT_EQ(byKey(pull(b, "groups", std::nullopt)).at("g1")["isDeleted"], true);
}

TEST_F(SyncTest, DeletingAFolderDeletesItsFilesAndSentencesAndOnlyTheirLinks) {
  auto a = as(_a);
  auto b = as(_b);
  // Two folders; f1 holds a1 and a2, f2 holds a3. Every sentence has a link and a log entry.
  constexpr int perFile = 120;
  push(a, "folders", {folder("f1", "One", at(1)), folder("f2", "Two", at(1))});
  push(a, "audio_files", {audioFile("a1", "f1", at(1)), audioFile("a2", "f1", at(50)), audioFile("a3", "f2", at(1))});
  std::vector<Json> sentences, links, log;
  for (const char* file : {"a1", "a2", "a3"}) {
    for (int i = 0; i < perFile; ++i) {
      const std::string id = std::string(file) + "_s" + std::to_string(i);
      sentences.push_back(sentence(id, file, i % 2 ? at(1) : at(40)));
      links.push_back(link(id, "w" + std::to_string(i), at(1)));
      log.push_back(history("h_" + id, "sentence", id, at(1)));
    }
  }
  push(a, "sentences", sentences);
  // A sentence deleted before the folder; a link to it pushed after its deletion (by a device that
  // has not pulled it) is not listed: that device drops it when it pulls the deletion.
  push(a, "sentences", {deleted(sentence("a1_s0", "a1", at(40)), at(45))});
  push(a, "sentence_words", links);
  push(a, "review_histories", log);
  const PullRun logBefore = pull(b, "review_histories", std::nullopt);

  push(a, "folders", {deleted(folder("f1", "One", at(1)), at(30))});

  const auto files = byKey(pull(b, "audio_files", std::nullopt));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("a1")["isDeleted"], true);
  EXPECT_EQ(files.at("a1")["updatedAt"], at(30));
  EXPECT_EQ(files.at("a2")["isDeleted"], true);
  EXPECT_EQ(files.at("a2")["updatedAt"], at(50)) << "a deletion keeps a later time of the record";
  EXPECT_EQ(files.at("a3")["isDeleted"], false);

  const auto pulled = byKey(pull(b, "sentences", std::nullopt));
  ASSERT_EQ(pulled.size(), sentences.size());
  for (const Json& s : sentences) {
    const std::string id = s["id"];
    const Json& got = pulled.at(id);
    const bool inF1 = s["audioFileId"] != "a3";
    EXPECT_EQ(got["isDeleted"], inF1) << id;
    // Deleted with the later of its own time and its file's; the one deleted before keeps its time.
    const std::string own = s["updatedAt"];
    const std::string file = s["audioFileId"] == "a2" ? at(50) : at(30);
    const std::string expected = id == "a1_s0" ? at(45) : !inF1 ? own : std::max(own, file);
    EXPECT_EQ(got["updatedAt"], expected) << id;
  }

  std::set<std::string> linked;
  for (const Json& l : pull(b, "sentence_words", std::nullopt).records) linked.insert(l["sentenceId"].get<std::string>());
  std::set<std::string> expectedLinks;
  for (int i = 0; i < perFile; ++i) expectedLinks.insert("a3_s" + std::to_string(i));
  EXPECT_EQ(linked, expectedLinks);

  // The review log is history: no change, every entry still live.
  EXPECT_TRUE(pull(b, "review_histories", logBefore.watermark).records.empty());
  const auto entries = byKey(pull(b, "review_histories", std::nullopt));
  ASSERT_EQ(entries.size(), log.size());
  for (const auto& [id, entry] : entries) EXPECT_FALSE(entry.value("isDeleted", false)) << id;
}

// A device that has not pulled a deletion yet may push a later change of the record (a rating of a
// sentence whose file another device deleted). Records other than words are keyed by ids that no
// device makes twice, so such a push comes only from a device that is behind: the deletion stays,
// and that device pulls it next and drops its copy with what hangs on it, as the other devices
// did. Were the record brought back, its dependants (the links the deletion removed, the file of a
// sentence) would stay gone on the service and on every other device, but not on this one. A word
// is keyed by its text: the same word captured again after its deletion is a new word.
TEST_F(SyncTest, ALaterChangeFromADeviceBehindADeletionDoesNotBringTheRecordBack) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Json>> before;  // pushed first, in order
    std::pair<std::string, Json> deletion;
    std::pair<std::string, Json> later;  // pushed after the deletion, with a later time
    const char* key;                     // the record looked at, in the table of "later"
    bool deletedAfter;
  };
  const Json file = audioFile("a1", "f1", at(1));
  const Json s1 = sentence("s1", "a1", at(1));
  Json rated = sentence("s1", "a1", at(20));
  rated["interval"] = 4;
  Json renamed = audioFile("a1", "f1", at(20));
  renamed["fileName"] = "renamed.mp3";
  const Case cases[] = {
      {"a sentence deleted, then rated on a device behind",
       {{"audio_files", file}, {"sentences", s1}, {"words", word("apple", at(1))},
        {"sentence_words", link("s1", "apple", at(1))}},
       {"sentences", deleted(s1, at(10))}, {"sentences", rated}, "s1", true},
      {"a sentence of a deleted file, rated on a device behind",
       {{"audio_files", file}, {"sentences", s1}}, {"audio_files", deleted(file, at(10))}, {"sentences", rated}, "s1",
       true},
      {"a file of a deleted folder, renamed on a device behind",
       {{"folders", folder("f1", "One", at(1))}, {"audio_files", file}},
       {"folders", deleted(folder("f1", "One", at(1)), at(10))}, {"audio_files", renamed}, "a1", true},
      {"a folder deleted, then renamed on a device behind", {{"folders", folder("f1", "One", at(1))}},
       {"folders", deleted(folder("f1", "One", at(1)), at(10))}, {"folders", folder("f1", "Renamed", at(20))}, "f1",
       true},
      {"a group deleted, then renamed on a device behind", {{"groups", group("g1", at(1))}},
       {"groups", deleted(group("g1", at(1)), at(10))}, {"groups", group("g1", at(20))}, "g1", true},
      {"a word deleted, then captured again", {{"words", word("apple", at(1))}},
       {"words", deleted(word("apple", at(1)), at(10))}, {"words", word("apple", at(20), 0)}, "apple", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string email = "behind" + std::to_string(++n) + "@example.com";
    auto a = as(loginAs(service(), email, "device A"));
    auto b = as(loginAs(service(), email, "device B"));
    for (const auto& [table, record] : c.before) push(a, table, {record});
    const std::string& table = c.later.first;
    const PullRun seen = pull(b, table, std::nullopt);  // device B's last pull before the deletion
    push(a, c.deletion.first, {c.deletion.second});
    push(b, table, {c.later.second});

    const char* key = table == "words" ? "word" : "id";
    const auto whole = byKey(pull(a, table, std::nullopt), key);
    ASSERT_EQ(whole.count(c.key), 1u) << c.name;
    EXPECT_EQ(whole.at(c.key)["isDeleted"].get<bool>(), c.deletedAfter) << c.name;
    // Device B's next pull brings what the service holds, so B ends where A is.
    const auto next = byKey(pull(b, table, seen.watermark), key);
    ASSERT_EQ(next.count(c.key), 1u) << c.name;
    EXPECT_EQ(next.at(c.key)["isDeleted"].get<bool>(), c.deletedAfter) << c.name;
    if (c.deletedAfter) {
      EXPECT_TRUE(pull(a, "sentence_words", std::nullopt).records.empty()) << c.name;
    }
  }
}

// A word is keyed by its text, so a later change of a deleted word brings it back: a rating from a
// device that had not pulled the deletion, or the same word captured again. The device that rated
// it still holds the word's links; they come back with the word, so every device ends with them.
// Links of a sentence deleted meanwhile stay gone, and a link pushed again while the word is back
// is shown again.
TEST_F(SyncTest, AWordThatComesBackBringsBackItsLinks) {
  auto a = as(loginAs(service(), "words@example.com", "device A"));
  auto b = as(loginAs(service(), "words@example.com", "device B"));
  push(a, "audio_files", {audioFile("a1", "f1", at(1))});
  push(a, "sentences", {sentence("s1", "a1", at(1)), sentence("s2", "a1", at(1)), sentence("s3", "a1", at(1)),
                        sentence("s4", "a1", at(1))});
  push(a, "words", {word("apple", at(1))});
  push(a, "sentence_words", {link("s1", "apple", at(1)), link("s2", "apple", at(1)), link("s3", "apple", at(1))});
  const PullRun seenByB = pull(b, "sentence_words", std::nullopt);
  ASSERT_EQ(seenByB.records.size(), 3u);

  push(a, "words", {deleted(word("apple", at(1)), at(10))});
  EXPECT_TRUE(pull(a, "sentence_words", std::nullopt).records.empty()) << "a deleted word's links are not listed";
  EXPECT_TRUE(pull(a, "sentence_words", seenByB.watermark).records.empty());
  push(a, "sentences", {deleted(sentence("s3", "a1", at(1)), at(11))});

  push(b, "words", {word("apple", at(20), 4)});  // B rates it, behind the deletion
  auto linksNow = [&](ApiSession& api, const std::optional<std::string>& since) {
    std::set<std::string> out;
    for (const auto& r : pull(api, "sentence_words", since).records) out.insert(r["sentenceId"].get<std::string>());
    return out;
  };
  EXPECT_EQ(linksNow(a, std::nullopt), (std::set<std::string>{"s1", "s2"}));
  // A pull after the last one before the deletion brings them again.
  EXPECT_EQ(linksNow(b, seenByB.watermark), (std::set<std::string>{"s1", "s2"}));

  // Deleted again; links pushed meanwhile, by a device behind the deletion, one known and one new,
  // are not listed; captured again, the word has all of them back.
  push(a, "words", {deleted(word("apple", at(20)), at(30))});
  EXPECT_TRUE(linksNow(a, std::nullopt).empty());
  push(b, "sentence_words", {link("s2", "apple", at(1)), link("s4", "apple", at(31))});
  EXPECT_TRUE(linksNow(a, std::nullopt).empty()) << "links of a word still deleted stay hidden";
  push(a, "words", {word("apple", at(32), 0)});
  EXPECT_EQ(linksNow(a, std::nullopt), (std::set<std::string>{"s1", "s2", "s4"}));
  // Deleting the sentence removes its link for good, whatever the word does later, and a link
  // of that sentence pushed afterwards is not listed.
  push(a, "sentences", {deleted(sentence("s1", "a1", at(1)), at(40))});
  push(a, "words", {deleted(word("apple", at(32)), at(41))});
  push(a, "words", {word("apple", at(42), 0)});
  push(b, "sentence_words", {link("s1", "apple", at(1))});
  EXPECT_EQ(linksNow(a, std::nullopt), (std::set<std::string>{"s2", "s4"}));
}

// A device drops a word's links when it marks the word deleted, before its push. When the
// deletion arrives behind a later change of the word from another device (a rating pushed while
// the first one's sync runs failed), the word stays and so do its links: the device that pushed
// the deletion pulls both again, whatever its watermarks, and ends where every other device does.
TEST_F(SyncTest, AWordDeletionThatLosesBringsItsLinksBackToTheDeviceThatPushedIt) {
  auto a = as(loginAs(service(), "lost@example.com", "device A"));
  auto b = as(loginAs(service(), "lost@example.com", "device B"));
  push(a, "audio_files", {audioFile("a1", "f1", at(1))});
  push(a, "sentences", {sentence("s1", "a1", at(1)), sentence("s2", "a1", at(1))});
  push(a, "words", {word("apple", at(1)), word("pear", at(1))});
  push(a, "sentence_words", {link("s1", "apple", at(1)), link("s2", "apple", at(1)), link("s1", "pear", at(1))});
  const PullRun wordsOfA = pull(a, "words", std::nullopt);
  const PullRun linksOfA = pull(a, "sentence_words", std::nullopt);
  ASSERT_EQ(linksOfA.records.size(), 3u);

  push(b, "words", {word("apple", at(20), 4)});               // B rates it
  push(a, "words", {deleted(word("apple", at(1)), at(10))});  // A deleted it earlier, pushed later

  const PullRun wordsNow = pull(a, "words", wordsOfA.watermark);
  ASSERT_EQ(wordsNow.records.size(), 1u);
  EXPECT_FALSE(wordsNow.records[0]["isDeleted"].get<bool>()) << "the later rating wins";
  std::set<std::string> links;
  for (const auto& r : pull(a, "sentence_words", linksOfA.watermark).records)
    links.insert(r["sentenceId"].get<std::string>() + "_" + r["word"].get<std::string>());
  EXPECT_EQ(links, (std::set<std::string>{"s1_apple", "s2_apple"}))
      << "the kept word's links are pulled again by the device that dropped them";
  std::set<std::string> all;
  for (const auto& r : pull(b, "sentence_words", std::nullopt).records)
    all.insert(r["sentenceId"].get<std::string>() + "_" + r["word"].get<std::string>());
  EXPECT_EQ(all, (std::set<std::string>{"s1_apple", "s2_apple", "s1_pear"}));
}

}  // namespace
}  // namespace sonavi::service::test
