// Local changes waiting for the service: marked before their record is
// written, kept across a restart, pushed whatever the clocks say, kept when
// an older copy is pulled, and acknowledged only for the change that was
// sent. Records the service refuses to our store are left out of a page.
#include <QFile>
#include <functional>

#include "services/storage/pending_changes.h"
#include "services/sync/sync_merge.h"
#include "services/sync/sync_service.h"
#include "services/sync/sync_tables.h"
#include "store/box.h"
#include "sync_fixture.h"

namespace sonavi::test {
namespace {

// Checks the marks that local changes leave in the "sync_pending" box and what complete runs then
// push to a test server. The server accepts each push and answers a pull with an empty page unless
// pullPage() has set one for that table. syncedAt() and acknowledgeAll() put the device in the
// state after a finished run, and forgetRequests() sets the point from which pushed() collects the
// records sent. Some tests skip the run and use the marks or _mergeRecords directly.
class PendingTest : public SyncTest {
 protected:
  void SetUp() override {
    // Must come first, as the handlers below are registered on the server that the base fixture
    // provides.
    SyncTest::SetUp();
    _server->on("POST", "/api/sync/push", Answer{200, "{}"});
    _server->on("POST", "/api/sync/pull", [this](const SeenRequest& r) {
      const Json body = Json::parse(r.body);
      const std::string table = body["table"];
      // Pages are looked up when the request arrives, so a test can set them after SetUp(). Only
      // offset 0 gets the page; a request further on gets an empty one, which ends the pull.
      if (auto it = _pages.find(table); it != _pages.end() && body["offset"] == 0) return it->second;
      return Answer{200, R"({"records":[],"hasMore":false})"};
    });
  }
  SyncResult run(SyncService::ProgressCallback onProgress = {}) {
    return await(SyncService::instance().sync(std::move(onProgress)));
  }
  // Every record pushed for one table since the last call, in order.
  std::vector<Json> pushed(const char* table) {
    std::vector<Json> out;
    const auto requests = _server->requests();
    // Starts at _seen, which forgetRequests() moves and this method does not. It can therefore be
    // called for several tables in turn.
    for (std::size_t i = _seen; i < requests.size(); ++i) {
      if (requests[i].path != "/api/sync/push") continue;
      const Json body = Json::parse(requests[i].body);
      if (body["table"] != table) continue;
      for (const Json& r : body["records"]) out.push_back(r);
    }
    return out;
  }
  void forgetRequests() { _seen = _server->requests().size(); }
  // The given maximum becomes the table's watermark once the page has been merged.
  void pullPage(const char* table, Json records, const DateTime& max) {
    _pages[table] = Answer{200, Json{{"records", std::move(records)}, {"hasMore", false}, {"maxUpdatedAt", api(max)}}.dump()};
  }
  // Watermarks on every table, as after a finished run at the given time.
  void syncedAt(const DateTime& t) {
    for (const auto& table : kSyncTables) setWatermark(QString::fromLatin1(table.name), AppDateUtils::toApiString(t));
  }

  std::map<std::string, Answer> _pages;
  std::size_t _seen = 0;
};

// A complete word as the service sends it, with the interval and the deleted flag left to the
// test.
Json wordWire(const char* word, const DateTime& updated, int interval, bool deleted = false) {
  return Json{{"word", word},       {"groupId", "default"},        {"meaning", "释义"},
              {"interval", interval}, {"easeFactor", 2.5},         {"nextReview", api(at(20))},
              {"updatedAt", api(updated)}, {"isDeleted", deleted}};
}

// ---- the marks themselves ----

TEST_F(PendingTest, ChangeMadeWhileItsBatchWasAwayStaysPending) {
  storage().addWord(makeWord("run", at(3)));
  const auto sent = storage().pendingChanges().marks("words");
  ASSERT_EQ(sent.size(), 1u);
  auto w = storage().getWord("run");
  w->interval = 9;
  w->save();  // changed again before the service answered
  // The marks in "sent" stand for the first change only, so the second one stays pending. Clearing
  // by key alone would lose interval 9.
  storage().pendingChanges().acknowledge("words", sent);
  EXPECT_EQ(pendingKeys("words"), std::vector<QString>{"run"});
  // Marks read after the last change do clear the key.
  storage().pendingChanges().acknowledge("words", storage().pendingChanges().marks("words"));
  EXPECT_TRUE(pendingKeys("words").empty());
}

TEST_F(PendingTest, MarkReachesItsFileBeforeTheRecordAndOutlivesARestart) {
  storage().addWord(makeWord("run", at(3)));
  reopen();
  EXPECT_EQ(pendingKeys("words"), std::vector<QString>{"run"});

  // When the mark cannot be written, neither is the record.
  box("sync_pending").close();
  EXPECT_ANY_THROW(storage().addWord(makeWord("walk", at(3))));
  // Opens the mark box again, which the checks below need.
  reopen();
  EXPECT_FALSE(box("words").containsKey("walk"));
  EXPECT_EQ(pendingKeys("words"), std::vector<QString>{"run"});
}

TEST_F(PendingTest, KeysTooLongToFileAsTheyAreStillTrack) {
  const QString longKey = QString(250, QChar(u'é'));  // 500 bytes of UTF-8: filed under a digest
  auto link = makeLink("s1", "w", at(3));
  storage().addSentenceWord(link);
  // Marks the key directly; no record has to exist for it.
  storage().pendingChanges().mark("sentence_words", {longKey});
  reopen();
  const auto keys = pendingKeys("sentence_words");
  // After the restart both keys come back in full, so the digest is only a name for filing and the
  // key itself is kept with the mark.
  EXPECT_EQ(keys, (std::vector<QString>{"s1_w", longKey}));
}

TEST_F(PendingTest, NewMarkBoxMakesTheNextRunPushEverything) {
  syncedAt(at(10));
  // The boxes are closed before the file is removed, so that it is not in use.
  _hive->closeAll();
  ASSERT_TRUE(QFile::remove(_dir.file("sync_pending.box")));
  reopen();
  // Without the old marks there is no telling which changes were still waiting. Dropping the
  // watermarks makes the next run treat every record as unsent.
  EXPECT_FALSE(storage().getSettings()->lastSyncAtByTable);
  // A later start with the box in place keeps the watermarks.
  syncedAt(at(10));
  reopen();
  EXPECT_TRUE(storage().getSettings()->lastSyncAtByTable);
}

// A mark box or a synced box found damaged at the start (its tail cut by the
// recovery) may have lost marks or records the watermarks already passed:
// the next run is a full one, and the start says so.
TEST_F(PendingTest, DamagedMarkOrSyncedBoxMakesTheNextRunAFullOne) {
  struct Case {
    const char* box;
    bool flip;  // one byte flipped in the middle, else the last 3 bytes cut
  };
  for (const Case c : {Case{"sync_pending.box", false}, Case{"sync_pending.box", true}, Case{"words.box", false},
                       Case{"words.box", true}}) {
    SCOPED_TRACE(std::string(c.box) + (c.flip ? ", a byte flipped" : ", 3 bytes cut"));
    for (const char* w : {"one", "two", "three", "four", "five", "six"}) storage().addWord(makeWord(w, at(11)));
    syncedAt(at(10));
    _hive->closeAll();
    QFile f(_dir.file(QString::fromLatin1(c.box)));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 64);
    if (c.flip) bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    else bytes.chop(3);
    f.resize(0);
    f.write(bytes);
    f.close();
    LogLines::clear();
    reopen();
    EXPECT_FALSE(storage().getSettings()->lastSyncAtByTable) << "the next run is a full one";
    EXPECT_TRUE(LogLines::contains("下次同步将完整同步"));
    // Kept for the sync screen until the full run ends, which says so.
    EXPECT_EQ(storage().damagedBeforeFullSync(), QString::fromLatin1(c.box).chopped(4));
    // A later start of the mended box keeps the watermarks.
    syncedAt(at(10));
    reopen();
    EXPECT_TRUE(storage().getSettings()->lastSyncAtByTable);
    EXPECT_FALSE(storage().damagedBeforeFullSync().isEmpty()) << "no full run yet";
    storage().getSettings()->lastSyncAtByTable.reset();
    const SyncResult full = run();
    ASSERT_TRUE(full.success);
    EXPECT_TRUE(full.fullAfterDamage);
    EXPECT_TRUE(storage().damagedBeforeFullSync().isEmpty());
    EXPECT_FALSE(run().fullAfterDamage);
  }
}

TEST_F(PendingTest, ChangesWhileLoggedOutAreNotTrackedAndPulledRecordsAreNotChanges) {
  // The word is still saved, but no mark is made for it.
  logout();
  storage().addWord(makeWord("offline", at(3)));
  EXPECT_TRUE(pendingKeys("words").empty());
  login();
  // A mark on a pulled record would send it straight back to the service.
  await(SyncService::instance()._mergeRecords("words", Json::array({wordWire("pulled", at(3), 2)})));
  EXPECT_TRUE(box("words").containsKey("pulled"));
  EXPECT_TRUE(pendingKeys("words").empty());
}

// ---- what a push sends ----

struct Skew {
  const char* name;
  // Negative values put the device clock behind the service.
  std::int64_t deviceAheadSeconds;
};

class ClockSkew : public PendingTest, public ::testing::WithParamInterface<Skew> {};

// The service stamps watermarks with its own clock; a device whose clock
// runs behind or ahead must still push every change it makes.
TEST_P(ClockSkew, ChangeAfterASyncIsPushedOnceWhateverTheDeviceClock) {
  const DateTime serviceNow = at(15, 12);
  storage().addWord(makeWord("run", at(3)));
  // The first run sends the new word, so that only the later change can show up in the next one.
  ASSERT_TRUE(run().success);
  acknowledgeAll();
  syncedAt(serviceNow);
  forgetRequests();

  // With the clock an hour behind, the change is stamped 11:00 although the watermark says 12:00.
  // Comparing times would miss it; the mark gets it sent.
  _clock->set(serviceNow.addSeconds(GetParam().deviceAheadSeconds));
  auto w = storage().getWord("run");
  w->interval = 7;
  w->updatedAt = AppDateUtils::changeTime(w->updatedAt);
  w->save();
  // Entry 4 of the counts is the words table.
  EXPECT_EQ(SyncService::instance().getPendingSyncCounts()[4].second, 1);
  ASSERT_TRUE(run().success);
  const auto sent = pushed("words");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["interval"], 7);

  // Nothing is sent a second time, not even with the clock an hour ahead, where the change is
  // stamped 13:00 and so lies after the watermark set above.
  forgetRequests();
  ASSERT_TRUE(run().success);
  EXPECT_TRUE(pushed("words").empty());
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClockSkew,
                         ::testing::Values(Skew{"HourBehind", -3600}, Skew{"FiveSecondsBehind", -5},
                                           Skew{"FiveSecondsAhead", 5}, Skew{"HourAhead", 3600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PendingTest, ChangeTimeIsAfterTheCopyItChangedEvenWhenThisClockIsBehind) {
  _clock->set(at(10));
  // The clock says day 10 but the copy is from day 12, so the result is that copy's time plus 1000
  // microseconds. One millisecond is the smallest step the times sent to the service can show.
  EXPECT_EQ(AppDateUtils::changeTime(at(12)).micros, at(12).addMicros(1000).micros);
  EXPECT_EQ(AppDateUtils::changeTime(at(8)).micros, at(10).micros);
}

TEST_F(PendingTest, DeletionsTravelAlsoWithoutAWatermark) {
  storage().addFolder(makeFolder("F2", at(3)));
  // The file belongs to "F1" and not to the deleted "F2", so the sentence is not removed by the
  // folder's cascade and its own mark has to travel.
  storage().addAudioFile(makeFile("a1", "F1", at(3)));
  storage().addSentences({makeSentence("s2", "a1", at(3))});
  storage().addWord(makeWord("run", at(3)));
  storage().deleteFolder("F2");
  storage().deleteSentence("s2");
  storage().deleteWord("run");
  // No watermark means this is a first run, in which deleted records must not be left out.
  ASSERT_FALSE(storage().getSettings()->lastSyncAtByTable);
  ASSERT_TRUE(run().success);
  for (const char* table : {"folders", "sentences", "words"}) {
    const auto sent = pushed(table);
    ASSERT_EQ(sent.size(), 1u) << table;
    EXPECT_EQ(sent[0]["isDeleted"], true) << table;
  }
}

TEST_F(PendingTest, DeletionIsNotUndoneByAnOlderPulledCopy) {
  storage().addWord(makeWord("run", at(3)));
  ASSERT_TRUE(run().success);
  acknowledgeAll();
  syncedAt(at(10));
  storage().deleteWord("run");
  // The service still has the copy from before the deletion.
  await(SyncService::instance()._mergeRecords("words", Json::array({wordWire("run", at(3), 1)})));
  // Reads the box itself, where the marked word still is. The copy from day 3 has not cleared the
  // flag.
  ASSERT_TRUE(storage().words().get("run").as<Word>()->isDeleted);
  // The mark is also still there, so the next run will push the deletion.
  EXPECT_EQ(pendingKeys("words"), std::vector<QString>{"run"});
}

TEST_F(PendingTest, EditDuringARunSurvivesTheOlderPulledCopyAndIsPushedNext) {
  storage().addSentences({makeSentence("s1", "a1", at(3))});
  ASSERT_TRUE(run().success);
  acknowledgeAll();
  syncedAt(at(10));
  // The sentence as the service knew it on day 9, before the edit below, and not in the review
  // pool.
  Json older = Json{{"id", "s1"},        {"audioFileId", "a1"},  {"groupId", "default"}, {"startTime", 1000},
                    {"endTime", 2500},   {"englishText", "Hello s1"}, {"chineseText", "你好"}, {"inReviewPool", false},
                    {"interval", 1},     {"easeFactor", 2.5},    {"nextReview", nullptr},
                    {"updatedAt", api(at(9))}, {"isDeleted", false}};
  pullPage("sentences", Json::array({older}), at(15, 12));
  DateTime addedAt;
  // The learner adds the sentence to the pool after its push and before its pull.
  const SyncResult r = run([&](const SyncProgress& p) {
    if (p.phase == "pull" && p.table == "sentences" && p.current == 0) {
      storage().addSentenceToReviewPool("s1", "default");
      // Keeps the time of the edit, to show later that the pulled copy did not replace it.
      addedAt = storage().getSentenceById("s1")->updatedAt;
    }
  });
  ASSERT_TRUE(r.success);
  auto s = storage().getSentenceById("s1");
  EXPECT_TRUE(s->inReviewPool);
  EXPECT_EQ(s->updatedAt.micros, addedAt.micros);
  // Later pulls are empty again, so the next run tests only what it pushes.
  _pages.clear();
  forgetRequests();
  ASSERT_TRUE(run().success);
  const auto sent = pushed("sentences");
  // The edit came after this table's push, so the first run could not send it and must not have
  // acknowledged it either.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["inReviewPool"], true);
}

// A removal made while the run pulls was not in its push: it stays marked and
// is pushed by the next run, which then drops the record.
TEST_F(PendingTest, RemovalMadeDuringThePullIsPushedByTheNextRun) {
  struct Case {
    const char* table;
    const char* key;
    std::function<void()> remove;
  };
  storage().addFolder(makeFolder("F2", at(3)));
  storage().addWord(makeWord("olive", at(3)));
  storage().addWord(makeWord("pear", at(3)));
  ASSERT_TRUE(run().success);
  acknowledgeAll();
  syncedAt(at(10));
  const Case cases[] = {
      {"folders", "F2", [this] { storage().deleteFolder("F2"); }},
      {"words", "olive", [this] { storage().deleteWord("olive"); }},
      {"words", "pear", [this] { storage().removeWordFromReviewPool("pear"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Box& b = *syncBox(storage(), QString::fromLatin1(c.table));
    forgetRequests();
    const SyncResult during = run([&](const SyncProgress& p) {
      if (p.phase == "pull" && p.table == "audio_files" && p.current == 0) c.remove();
    });
    ASSERT_TRUE(during.success);
    EXPECT_TRUE(pushed(c.table).empty());
    ASSERT_TRUE(b.containsKey(QString::fromLatin1(c.key))) << "dropped before it was pushed";
    EXPECT_EQ(pendingKeys(b.name().toLatin1().constData()), std::vector<QString>{QString::fromLatin1(c.key)});

    forgetRequests();
    ASSERT_TRUE(run().success);
    const auto sent = pushed(c.table);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["isDeleted"], true);
    EXPECT_FALSE(b.containsKey(QString::fromLatin1(c.key))) << "kept after its deletion was pushed";
  }
}

// A word captured while the run pulls outlives an older removal pulled after
// it, and is pushed by the next run.
TEST_F(PendingTest, CaptureDuringARunOutlivesAnOlderPulledRemoval) {
  pullPage("words", Json::array({wordWire("olive", at(12), 1, true)}), at(12));
  DateTime capturedAt;
  const SyncResult r = run([&](const SyncProgress& p) {
    if (p.phase == "pull" && p.table == "folders" && p.current == 0) {
      storage().addWord(makeWord("olive", AppDateUtils::now()));
      capturedAt = storage().getWord("olive")->updatedAt;
    }
  });
  ASSERT_TRUE(r.success);
  auto w = storage().getWord("olive");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->isDeleted);
  _pages.clear();
  forgetRequests();
  ASSERT_TRUE(run().success);
  const auto sent = pushed("words");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["isDeleted"], false);
  EXPECT_EQ(sent[0]["updatedAt"], api(capturedAt));
}

// ---- records the service refuses ----

// The service stores the rest of a push and names each record it refused:
// the run goes on to the later tables and reports the refused ones, which are
// not sent again until they change. A record refused for a change time far
// ahead of the service's is stamped again in the service's time and sent
// once more in the same run.
TEST_F(PendingTest, RecordsTheServiceRefusesAreReportedAndTheRunGoesOn) {
  storage().addSentences({makeSentence("s1", "a1", at(3)), makeSentence("s2", "a1", at(3))});
  storage().addWord(makeWord("ahead", DateTime::utc(2036, 1, 1)));
  storage().addWord(makeWord("walk", at(3)));
  const std::string serviceNow = api(at(15, 12));
  _server->on("POST", "/api/sync/push", [&](const SeenRequest& request) {
    const Json body = Json::parse(request.body);
    Json refused = Json::array();
    for (std::size_t i = 0; i < body["records"].size(); ++i) {
      const Json& r = body["records"][i];
      if (r.value("id", "") == "s2")
        refused.push_back({{"index", i}, {"key", "s2"}, {"code", "INVALID_RECORD"}, {"error", "文本超过 16 KiB 的上限"},
                           {"message", "record 1: \"englishText\" is longer than 16384 bytes"}});
      if (r.value("word", "") == "ahead" && r["updatedAt"].get<std::string>() > serviceNow)
        refused.push_back({{"index", i}, {"key", "ahead"}, {"code", "TIME_AHEAD"}, {"error", "修改时间超前于服务器时间"},
                           {"message", "far ahead"}});
    }
    return Answer{200, Json{{"success", true}, {"count", body["records"].size() - refused.size()}, {"refused", refused}}.dump()};
  });
  const SyncResult r = run();
  ASSERT_TRUE(r.success) << r.errorMessage.value_or("").toStdString();
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_EQ(r.refused[0], (SyncRefusal{"sentences", "s2", "文本超过 16 KiB 的上限"}));
  EXPECT_EQ(r.count("push_words"), 2);
  EXPECT_EQ(r.count("push_sentences"), 1) << "the records the service took";
  const auto words = pushed("words");
  ASSERT_EQ(words.size(), 3u) << "both words, then the one stamped again";
  EXPECT_EQ(words[2]["word"], "ahead");
  EXPECT_EQ(words[2]["updatedAt"], serviceNow);
  EXPECT_EQ(storage().getWord("ahead")->updatedAt.micros, at(15, 12).micros);
  EXPECT_EQ(pushed("review_histories").size(), 0u);
  EXPECT_TRUE(LogLines::contains("[SyncService] 服务器拒绝了记录: sentences"));

  syncedAt(at(15, 12));
  forgetRequests();
  const SyncResult next = run();
  ASSERT_TRUE(next.success);
  EXPECT_TRUE(next.refused.empty());
  EXPECT_TRUE(pushed("sentences").empty()) << "a refused record is sent again only when it changes";
  EXPECT_TRUE(pushed("words").empty());
}

// ---- records this device cannot store ----

TEST_F(PendingTest, RecordWithAKeyTooLongForTheStoreIsLeftOutAndTheRunGoesOn) {
  // 271 characters, which with "_walk" gives a link key of 276.
  const std::string longSentence = "s" + std::string(270, 'o');
  const std::string longWord(300, 'w');
  // The record that cannot be stored comes first in both pages, so a merge that stopped at it
  // would also lose the good one.
  pullPage("sentence_words",
           Json::array({Json{{"sentenceId", longSentence}, {"word", "walk"}, {"addedAt", "2026-03-06T00:00:00.000Z"}},
                        Json{{"sentenceId", "s1"}, {"word", "walk"}, {"addedAt", "2026-03-06T00:00:00.000Z"}}}),
           at(7));
  pullPage("words", Json::array({wordWire(longWord.c_str(), at(6), 1), wordWire("walk", at(6), 1)}), at(7));
  const SyncResult r = run();
  ASSERT_TRUE(r.success) << r.errorMessage.value_or("").toStdString();
  // Counts the records in the page, including the one left out; the box below holds just one word.
  EXPECT_EQ(r.count("pull_words"), 2);
  EXPECT_TRUE(box("sentence_words").containsKey("s1_walk"));
  EXPECT_TRUE(box("words").containsKey("walk"));
  EXPECT_EQ(box("words").length(), 1u);
  // The watermark moves to the page's maximum, day 7, despite the record left out. Otherwise each
  // run would fetch the same page again.
  EXPECT_EQ(SyncService::instance()._getLastSyncAt("words"), "2026-03-07T00:00:00.000Z");
  EXPECT_EQ(SyncService::instance()._getLastSyncAt("sentence_words"), "2026-03-07T00:00:00.000Z");
  EXPECT_TRUE(LogLines::contains("[SyncService] 跳过无法保存的记录: sentence_words"));
  EXPECT_TRUE(LogLines::contains("[SyncService] 跳过无法保存的记录: words"));
}

}  // namespace
}  // namespace sonavi::test
