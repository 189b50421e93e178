// The collect rules of a pulled page: new records, newer and older ones,
// whole records (the schedule with its record), links and log entries only added, and
// a page of the wrong shape that changes nothing.
#include "services/sync/sync_merge.h"
#include "services/sync/sync_service.h"
#include "sync_fixture.h"
#include "utils/json_fields.h"

namespace sonavi::test {
namespace {

// Hands pages of JSON records to SyncService::_mergeRecords and checks what the store holds
// afterwards. merge() first settles the local changes and then waits for the page to be taken;
// stored() reopens the boxes before it reads. Times are days of one month, so a record at at(6) is
// newer than one at at(5), and most tests turn on that comparison. The pages for the refusal tests
// are built from complete records by changing or dropping one key. The rule for the earlier review
// date is also tested directly, without a store.
class MergeTest : public SyncTest {
 protected:
  // Local records here are settled: their changes reached the service.
  void merge(const char* table, Json records) {
    acknowledgeAll();
    await(SyncService::instance()._mergeRecords(QString::fromLatin1(table), std::move(records)));
  }
  // T has to match what the box holds, such as Folder for "folders". Each call reopens the boxes,
  // so each check also proves that the merge was saved.
  template <typename T>
  std::shared_ptr<T> stored(const char* boxName, const QString& key) {
    reopen();  // what is on disk, not what is in memory
    return box(boxName).get(key).as<T>();
  }
};

// A complete pulled sentence. Its texts, group and schedule differ from those the tests give their
// local sentences, so a check can tell which side a value came from.
Json sentenceJson(const char* id, const DateTime& updated) {
  return Json{{"id", id},           {"audioFileId", "f1"},     {"groupId", "g2"},
              {"startTime", 100},   {"endTime", 900.5},        {"englishText", "pulled"},
              {"chineseText", "拉取"}, {"inReviewPool", true}, {"interval", 3},
              {"easeFactor", 2.3},  {"nextReview", api(at(10))}, {"updatedAt", api(updated)},
              {"isDeleted", false}};
}

// A complete pulled word. The null group is stored as "default". The review date is a parameter
// because a word, unlike a sentence, may not have a null one.
Json wordJson(const char* word, const DateTime& updated, const DateTime& next) {
  return Json{{"word", word},          {"groupId", nullptr},   {"meaning", "新释义"}, {"interval", 4},
              {"easeFactor", 2.0},     {"nextReview", api(next)}, {"updatedAt", api(updated)},
              {"isDeleted", false}};
}

TEST_F(MergeTest, NewFolderIsCreatedAndNewerOneUpdatesButOlderOneDoesNot) {
  storage().addFolder(makeFolder("a", at(5)));
  storage().addFolder(makeFolder("b", at(5)));
  // Covers the three outcomes in one page: "a" is newer than the local copy (6 against 5) and is
  // taken, "b" is older (4 against 5) and is ignored, and "c" is unknown here and is created.
  merge("folders", Json::array({
                       {{"id", "a"}, {"name", "newer"}, {"sortOrder", 7}, {"createdAt", api(at(2))},
                        {"updatedAt", api(at(6))}, {"isDeleted", false}},
                       {{"id", "b"}, {"name", "older"}, {"sortOrder", 7}, {"createdAt", api(at(2))},
                        {"updatedAt", api(at(4))}, {"isDeleted", false}},
                       {{"id", "c"}, {"name", "new"}, {"sortOrder", 2}, {"createdAt", api(at(2))},
                        {"updatedAt", "2026-03-03T08:00:00+08:00"}, {"isDeleted", false}, {"extra", 1}},
                   }));
  auto a = stored<Folder>("folders", "a");
  EXPECT_EQ(a->name, "newer");
  EXPECT_EQ(a->sortOrder, 7);
  EXPECT_EQ(a->createdAt.micros, at(1).micros);  // the local creation time stays
  EXPECT_EQ(a->updatedAt.micros, at(6).micros);
  EXPECT_EQ(stored<Folder>("folders", "b")->name, "文件夹 b");
  // The key "extra" is ignored and does not make the page fail. The time 08:00 at +08:00 is 00:00
  // UTC on 3 March, which is at(3).
  auto c = stored<Folder>("folders", "c");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "new");
  EXPECT_EQ(c->updatedAt.micros, at(3).micros);  // an offset text read as its instant
  EXPECT_FALSE(c->isDeleted);
}

TEST_F(MergeTest, NewAudioFileWaitsForDownloadAndNewerOneKeepsTheLocalCopy) {
  auto local = makeFile("x", "f1", at(5));
  local->filePath = _dir.file("x.mp3");
  local->storageType = StorageType::internal;
  storage().addAudioFile(local);
  // Fields common to both files. It has no path and no storage type, as those describe a copy on
  // one device.
  Json base = {{"folderId", "f2"}, {"fileName", "n.mp3"}, {"duration", 90}, {"isProcessed", true},
               {"objectKey", "audio/u/x.mp3"}, {"createdAt", api(at(2))}, {"isDeleted", false}};
  Json x = base, y = base;
  x["id"] = "x";
  x["updatedAt"] = api(at(6));
  y["id"] = "y";
  y["updatedAt"] = api(at(6));  // no sortOrder: 0
  merge("audio_files", Json::array({x, y}));
  auto sx = stored<AudioFile>("audio_files", "x");
  // The pulled copy is newer (6 against 5), so the folder changes, while the path and storage type
  // of the local copy stay.
  EXPECT_EQ(sx->folderId, "f2");
  EXPECT_EQ(sx->filePath, _dir.file("x.mp3"));
  EXPECT_EQ(sx->storageType, StorageType::internal);
  auto sy = stored<AudioFile>("audio_files", "y");
  // A new file has no bytes here yet, so it gets an empty path and the pending type. The object
  // key from the page is kept with it.
  EXPECT_EQ(sy->filePath, "");
  EXPECT_EQ(sy->storageType, StorageType::pending);
  EXPECT_EQ(sy->sortOrder, 0);
  EXPECT_EQ(sy->objectKey, "audio/u/x.mp3");
}

TEST_F(MergeTest, GroupWithoutIsDefaultIsNotDefault) {
  // The record leaves out isDefault, which reads as false and is not treated as a wrong shape.
  merge("groups", Json::array({{{"id", "g"}, {"name", "G"}, {"createdAt", api(at(2))},
                                {"updatedAt", api(at(2))}, {"isDeleted", false}}}));
  auto g = stored<Group>("groups", "g");
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->isDefault);
}

// A record and its schedule travel as one: an older copy changes nothing,
// not even one field of the schedule.
TEST_F(MergeTest, OlderSentenceChangesNothingOfTheSchedule) {
  auto local = makeSentence("s", "f1", at(8));
  local->interval = 5;
  local->easeFactor = 2.1;
  local->nextReview = at(12);
  storage().addSentences({local});
  merge("sentences", Json::array({sentenceJson("s", at(7))}));
  auto s = stored<Sentence>("sentences", "s");
  EXPECT_EQ(s->interval, 5);
  EXPECT_DOUBLE_EQ(s->easeFactor, 2.1);
  EXPECT_EQ(s->nextReview->micros, at(12).micros);
  EXPECT_EQ(s->englishText, "Hello s");
  EXPECT_EQ(s->groupId, "default");
  EXPECT_EQ(s->updatedAt.micros, at(8).micros);
}

TEST_F(MergeTest, NewerSentenceTakesTheTextsAndANullChineseTextIsEmpty) {
  storage().addSentences({makeSentence("s", "f1", at(5))});
  Json o = sentenceJson("s", at(6));
  // Both nulls are accepted: the text becomes empty and the group becomes "default". The remaining
  // texts come from the pulled copy, as 6 is later than 5.
  o["chineseText"] = nullptr;
  o["groupId"] = nullptr;
  merge("sentences", Json::array({o}));
  auto s = stored<Sentence>("sentences", "s");
  EXPECT_EQ(s->englishText, "pulled");
  EXPECT_EQ(s->chineseText, "");
  EXPECT_EQ(s->groupId, "default");
  EXPECT_TRUE(s->inReviewPool);
  EXPECT_DOUBLE_EQ(s->endTime, 900.5);
}

// The days of the two review dates and of the one expected after the merge. An empty value means
// that side has no date.
struct NextReviewCase {
  const char* name;
  std::optional<int> pulledDay;
  std::optional<int> localDay;
  std::optional<int> expectedDay;
};

class SentenceNextReview : public MergeTest, public ::testing::WithParamInterface<NextReviewCase> {};

// The newer copy's next review is taken as it is, earlier, later or none:
// it is the schedule of the latest rating.
TEST_P(SentenceNextReview, TheNewerCopysOneIsTaken) {
  const auto& c = GetParam();
  auto local = makeSentence("s", "f1", at(5));
  local->nextReview = c.localDay ? std::optional(at(*c.localDay)) : std::nullopt;
  storage().addSentences({local});
  Json o = sentenceJson("s", at(6));
  o["nextReview"] = c.pulledDay ? Json(api(at(*c.pulledDay))) : Json(nullptr);
  merge("sentences", Json::array({o}));
  auto s = stored<Sentence>("sentences", "s");
  if (c.expectedDay) {
    ASSERT_TRUE(s->nextReview);
    EXPECT_EQ(s->nextReview->micros, at(*c.expectedDay).micros);
  } else {
    EXPECT_FALSE(s->nextReview);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SentenceNextReview,
                         ::testing::Values(NextReviewCase{"pulledEarlier", 9, 12, 9},
                                           NextReviewCase{"pulledLater", 14, 12, 14},
                                           NextReviewCase{"pulledNull", std::nullopt, 12, std::nullopt},
                                           NextReviewCase{"localAbsent", 9, std::nullopt, 9},
                                           NextReviewCase{"bothAbsent", std::nullopt, std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The newer copy of a word wins whole, schedule included (a rating on
// another device that moved the next review later, or "again" that made the
// interval shorter); an older one changes nothing.
TEST_F(MergeTest, WordScheduleTravelsWholeWithTheNewerCopy) {
  auto same = makeWord("same", at(5));
  same->nextReview = at(20);
  auto older = makeWord("older", at(9));
  older->interval = 7;
  older->easeFactor = 2.6;
  auto rated = makeWord("rated", at(5));  // due now here; rated good elsewhere
  rated->nextReview = at(5);
  rated->interval = 9;
  rated->easeFactor = 2.7;
  storage().addWord(same);
  storage().addWord(older);
  storage().addWord(rated);
  Json o1 = wordJson("same", at(6), at(20));
  o1["meaning"] = nullptr;
  merge("words", Json::array({o1, wordJson("older", at(8), at(18)), wordJson("fresh", at(8), at(18)),
                              wordJson("rated", at(7), at(25))}));
  auto s = stored<Word>("words", "same");
  EXPECT_EQ(s->nextReview.micros, at(20).micros);
  EXPECT_FALSE(s->meaning);            // newer: the meaning may become absent
  EXPECT_EQ(s->interval, 4);
  EXPECT_DOUBLE_EQ(s->easeFactor, 2.0);  // the newer copy's, though lower
  auto o = stored<Word>("words", "older");
  EXPECT_EQ(o->interval, 7);
  EXPECT_DOUBLE_EQ(o->easeFactor, 2.6);
  EXPECT_EQ(o->nextReview.micros, at(20).micros);  // the local one, though later
  EXPECT_EQ(o->meaning, "释义");
  EXPECT_EQ(o->groupId, "default");
  EXPECT_EQ(o->updatedAt.micros, at(9).micros);
  auto r = stored<Word>("words", "rated");
  EXPECT_EQ(r->nextReview.micros, at(25).micros) << "the rating's next review reaches this machine";
  EXPECT_EQ(r->interval, 4);
  EXPECT_DOUBLE_EQ(r->easeFactor, 2.0);
  auto f = stored<Word>("words", "fresh");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->groupId, "default");
}

// Deletions follow the same order for words, whose key (the text) may be
// made again: a pulled removal older than this machine's capture that has
// not reached the service yet leaves the capture, a newer one removes the
// word. Records whose ids are never made twice stay deleted once deleted.
TEST_F(MergeTest, PulledWordDeletionOlderThanAPendingCaptureLeavesIt) {
  storage().addWord(makeWord("olive", at(5)));
  storage().addWord(makeWord("gone", at(5)));
  storage().addFolder(makeFolder("F", at(5)));
  acknowledgeAll();
  auto captured = makeWord("olive", at(9));  // captured again here, not pushed yet
  storage().addWord(captured);
  auto renamed = makeFolder("F", at(9));
  renamed->name = "renamed";
  storage().addFolder(renamed);
  auto deletion = [](Json o, const DateTime& t) {
    o["isDeleted"] = true;
    o["updatedAt"] = api(t);
    return o;
  };
  await(SyncService::instance()._mergeRecords(
      "words", Json::array({deletion(wordJson("olive", at(7), at(8)), at(7)),
                            deletion(wordJson("gone", at(7), at(8)), at(7))})));
  await(SyncService::instance()._mergeRecords(
      "folders", Json::array({{{"id", "F"}, {"name", "x"}, {"sortOrder", 0}, {"createdAt", api(at(1))},
                               {"updatedAt", api(at(7))}, {"isDeleted", true}}})));
  reopen();
  auto olive = box("words").get("olive").as<Word>();
  ASSERT_TRUE(olive);
  EXPECT_FALSE(olive->isDeleted);
  EXPECT_EQ(olive->updatedAt.micros, at(9).micros);
  EXPECT_EQ(pendingKeys("words"), std::vector<QString>{"olive"}) << "still to be pushed";
  EXPECT_FALSE(box("words").containsKey("gone"));
  EXPECT_FALSE(box("folders").containsKey("F"));
}

// A local copy stamped far ahead of the service's time (by a clock that was
// off, before the service refused such stamps) gives way to the pulled copy:
// otherwise no later change made elsewhere could ever replace it here. A copy
// a little ahead (a clock a little off) is an ordinary newer copy.
TEST_F(MergeTest, LocalCopyStampedFarAheadGivesWayToThePulledOne) {
  const DateTime yearsAhead = DateTime::utc(2036, 3, 1, 0);
  const DateTime halfAnHourAhead = at(15, 12).addSeconds(1800);
  storage().addWord(makeWord("walk", yearsAhead));
  storage().addWord(makeWord("near", halfAnHourAhead));
  storage().addFolder(makeFolder("a", yearsAhead));
  merge("words", Json::array({wordJson("walk", at(14), at(20)), wordJson("near", at(14), at(20))}));
  merge("folders", Json::array({{{"id", "a"}, {"name", "pulled"}, {"sortOrder", 7}, {"createdAt", api(at(2))},
                                 {"updatedAt", api(at(14))}, {"isDeleted", false}}}));
  auto walk = stored<Word>("words", "walk");
  EXPECT_EQ(walk->interval, 4);
  EXPECT_EQ(walk->updatedAt.micros, at(14).micros);
  EXPECT_EQ(stored<Word>("words", "near")->updatedAt.micros, halfAnHourAhead.micros);
  EXPECT_EQ(stored<Folder>("folders", "a")->name, "pulled");
}

TEST_F(MergeTest, LinksAndLogEntriesAreOnlyAdded) {
  storage().addSentenceWord(makeLink("s1", "run", at(3)));
  storage().addReviewHistory(makeLog("h1", "word", "run", at(3)));
  // The first link exists already and keeps its day 3, although the pulled one says day 9. The
  // second is new and is added.
  merge("sentence_words", Json::array({{{"sentenceId", "s1"}, {"word", "run"}, {"addedAt", api(at(9))}},
                                       {{"sentenceId", "s1"}, {"word", "walk"}, {"addedAt", api(at(9))}}}));
  // Same id as the local entry but other content and a later time, so an overwrite would show. The
  // ease factors are whole numbers on purpose: they must be read as doubles.
  Json h1 = {{"id", "h1"}, {"itemType", "word"}, {"itemId", "other"}, {"rating", "again"},
             {"reviewedAt", api(at(9))}, {"intervalBefore", 9}, {"intervalAfter", 9},
             {"easeFactorBefore", 1}, {"easeFactorAfter", 1}, {"groupId", nullptr}};
  // The same content under an unused id, which has to be added.
  Json h2 = h1;
  h2["id"] = "h2";
  // The table is called "review_histories" by the service, while the local box is
  // "review_history".
  merge("review_histories", Json::array({h1, h2}));
  EXPECT_EQ(stored<SentenceWord>("sentence_words", "s1_run")->addedAt.micros, at(3).micros);
  EXPECT_TRUE(stored<SentenceWord>("sentence_words", "s1_walk"));
  auto e1 = stored<ReviewHistory>("review_history", "h1");
  EXPECT_EQ(e1->itemId, "run");
  EXPECT_EQ(e1->rating, "good");
  auto e2 = stored<ReviewHistory>("review_history", "h2");
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2->groupId, "default");
  // The record has no updatedAt, so the entry takes the time of the test clock at the merge.
  EXPECT_EQ(e2->updatedAt.micros, at(15, 12).micros);  // stored now
  EXPECT_DOUBLE_EQ(e2->easeFactorAfter, 1.0);
}

TEST_F(MergeTest, DeletionForAnUnknownKeyChangesNothing) {
  // Comparing the content of the box files shows that nothing was written at all, not even a trace
  // of the deletion.
  const QByteArray before = boxFiles();
  merge("folders", Json::array({{{"id", "nope"}, {"isDeleted", true}}}));
  merge("review_histories", Json::array({{{"id", "nope"}, {"isDeleted", true}}}));
  EXPECT_EQ(boxFiles(), before);
}

// One object of the wrong shape refuses the whole page: nothing in memory or
// on disk changes, even for the objects before it.
struct BadShapeCase {
  const char* name;
  const char* table;
  Json page;
};

class WrongShape : public MergeTest, public ::testing::WithParamInterface<BadShapeCase> {};

// The test keeps the object it stored, so it can check the values in memory first and the box
// files after that. An exception of another type is not caught here and fails the test.
TEST_P(WrongShape, RefusesThePageAndChangesNothing) {
  auto local = makeSentence("s", "f1", at(5));
  // Lower than the 3 in the pulled sentence, so applying the good first record would raise it and
  // be noticed.
  local->interval = 2;
  storage().addSentences({local});
  storage().addFolder(makeFolder("a", at(5)));
  const QByteArray before = boxFiles();
  try {
    merge(GetParam().table, GetParam().page);
    FAIL() << "the page was taken";
  } catch (const JsonTypeError& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("is not a subtype")) << e.what();
  }
  EXPECT_EQ(local->interval, 2);
  EXPECT_EQ(local->englishText, "Hello s");
  EXPECT_EQ(storage().getFolder("a")->name, "文件夹 a");
  EXPECT_EQ(boxFiles(), before);
}

// A valid copy of the local sentence "s", newer than it (9 against 5). Placed before a bad record,
// it would be applied by a merge that checked records one at a time.
Json goodSentence() { return sentenceJson("s", at(9)); }
// Takes the record by value, as does without(), so the one passed in is not changed.
Json withKey(Json o, const char* key, Json v) {
  o[key] = std::move(v);
  return o;
}
Json without(Json o, const char* key) {
  o.erase(key);
  return o;
}

// Each case has one fault in an otherwise plausible page: a value of the wrong type, a missing
// required key, or a list in place of an object. Three of them put a valid record first.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongShape,
    ::testing::Values(
        BadShapeCase{"intervalAsText", "sentences",
                     Json::array({goodSentence(), withKey(sentenceJson("t", at(9)), "interval", "3")})},
        BadShapeCase{"missingEnglish", "sentences",
                     Json::array({goodSentence(), without(sentenceJson("t", at(9)), "englishText")})},
        BadShapeCase{"deletedFlagAsText", "folders",
                     Json::array({{{"id", "a"}, {"name", "x"}, {"sortOrder", 1}, {"createdAt", api(at(2))},
                                   {"updatedAt", api(at(9))}, {"isDeleted", false}},
                                  {{"id", "b"}, {"isDeleted", "true"}}})},
        BadShapeCase{"objectIsAList", "folders", Json::array({Json::array()})},
        BadShapeCase{"wordNextReviewNull", "words",
                     Json::array({withKey(wordJson("w", at(9), at(9)), "nextReview", nullptr)})},
        BadShapeCase{"linkWithoutWord", "sentence_words",
                     Json::array({{{"sentenceId", "s"}, {"addedAt", api(at(9))}}})},
        BadShapeCase{"logRatingNumber", "review_histories",
                     Json::array({{{"id", "h"}, {"itemType", "word"}, {"itemId", "w"}, {"rating", 3},
                                   {"reviewedAt", api(at(9))}, {"intervalBefore", 1}, {"intervalAfter", 1},
                                   {"easeFactorBefore", 1}, {"easeFactorAfter", 1}}})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavi::test
