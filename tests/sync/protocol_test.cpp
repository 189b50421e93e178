// The run against a scripted service: table order, batches, pages and
// offsets, progress, watermarks, counts, failures part-way and error texts.
#include "services/sync/library_account.h"
#include "services/sync/sync_service.h"
#include "sync_fixture.h"

namespace sonavi::test {
namespace {

// Records per request: a full page and a full batch.
constexpr int kPage = SyncService::kRecordsPerRequest;


// Fixture for whole runs against a scripted service. A test fills `_pages` with the answers for a
// table, calls `run()`, then checks the result, the recorded requests through `bodies()` and the
// progress events. Tables left out of `_pages` get an empty page, so a test scripts just the
// tables it is about.
class ProtocolTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // An empty object names no refused records, so the run takes each pushed record as accepted.
    // Tests that need a failing push replace this handler after SetUp.
    _server->on("POST", "/api/sync/push", Answer{200, "{}"});
    // Empty pages unless a test scripts a table.
    _server->on("POST", "/api/sync/pull", [this](const SeenRequest& r) {
      const Json body = Json::parse(r.body);
      const std::string table = body["table"];
      const int offset = body["offset"];
      // Each scripted page starts where the rows of the pages before it end.
      if (auto it = _pages.find(table); it != _pages.end()) {
        // Finds the page whose first row is at the requested offset. Pages of 3, kPage and 2 rows
        // answer offsets 0, 3 and 3 + kPage; another offset falls through to the empty last page.
        // A page without rows does not move `start`, so a page scripted behind it is unreachable.
        int start = 0;
        for (const Answer& page : it->second) {
          if (start == offset) return page;
          start += static_cast<int>(Json::parse(page.body).value("records", Json::array()).size());
        }
      }
      return Answer{200, R"({"records":[],"hasMore":false})"};
    });
  }
  SyncResult run() {
    // Progress covers the latest run alone, while the server's request list keeps growing across
    // runs. Tests that run twice therefore index into the second run's requests.
    _progress.clear();
    return await(SyncService::instance().sync([this](const SyncProgress& p) { _progress.push_back(p); }));
  }
  // Parsed bodies sent to one path, in the order received and across all runs of the test so far.
  std::vector<Json> bodies(const std::string& path) {
    std::vector<Json> out;
    for (const auto& r : _server->requests()) {
      if (r.path == path) out.push_back(Json::parse(r.body));
    }
    return out;
  }
  // An empty optional leaves its key out of the answer altogether rather than sending null, so a
  // test can script a page that lacks `hasMore` or `maxUpdatedAt`.
  static Answer page(const Json& records, std::optional<bool> hasMore, std::optional<std::string> max) {
    Json o = Json::object();
    o["records"] = records;
    if (hasMore) o["hasMore"] = *hasMore;
    if (max) o["maxUpdatedAt"] = *max;
    return Answer{200, o.dump()};
  }
  // Folders f<from> up to f<from + count - 1>, all with the same change time. Consecutive pages
  // need ranges that do not overlap, or the stored total would be smaller than the pulled count.
  static Json folders(int from, int count) {
    Json list = Json::array();
    for (int i = from; i < from + count; ++i) {
      list.push_back({{"id", "f" + std::to_string(i)}, {"name", "n"}, {"sortOrder", i},
                      {"createdAt", api(at(2))}, {"updatedAt", api(at(3))}, {"isDeleted", false}});
    }
    return list;
  }
  // The saved watermark as the next pull would send it, or nothing when the table has none.
  std::optional<QString> watermark(const char* table) {
    return SyncService::instance()._getLastSyncAt(QString::fromLatin1(table));
  }

  std::map<std::string, std::vector<Answer>> _pages;
  std::vector<SyncProgress> _progress;
};

TEST_F(ProtocolTest, EmptyRunHasFourteenCountsInOrderAndPullsEveryTableFromNull) {
  const SyncResult r = run();
  ASSERT_TRUE(r.success) << r.errorMessage.value_or("").toStdString();
  const char* order[] = {"folders", "audio_files", "groups", "sentences", "words", "sentence_words",
                         "review_histories"};
  // Seven push counts come first, then seven pull counts, both in table order, and tables with
  // nothing to do are still listed with 0.
  ASSERT_EQ(r.counts.size(), 14u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r.counts[i], (std::pair<QString, std::int64_t>(QStringLiteral("push_") + order[i], 0)));
    EXPECT_EQ(r.counts[7 + i], (std::pair<QString, std::int64_t>(QStringLiteral("pull_") + order[i], 0)));
  }
  // A table with no records to send makes no push request at all, not one with an empty batch.
  EXPECT_EQ(_server->count("/api/sync/push"), 0);
  const auto pulls = bodies("/api/sync/pull");
  ASSERT_EQ(pulls.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    // The dumped text is compared, so the order of the keys and an explicit null for `lastSyncAt`
    // are part of the check.
    EXPECT_EQ(pulls[i].dump(), Json({{"table", order[i]}, {"lastSyncAt", nullptr}, {"offset", 0}, {"limit", kPage}})
                                   .dump());
  }
  EXPECT_TRUE(LogLines::contains("[SyncService] 同步成功"));
}

// Two pages make one table's pull: a full one, then one of three rows that says it is the last.
TEST_F(ProtocolTest, PagesSendOffsetsReportProgressAndSaveTheLastMaxUpdatedAt) {
  _pages["folders"] = {page(folders(0, kPage), true, "2026-03-03T00:00:00Z"),
                       page(folders(kPage, 3), false, "2026-03-04T08:00:00+08:00")};
  const SyncResult r = run();
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.count("pull_folders"), kPage + 3);
  const auto pulls = bodies("/api/sync/pull");
  EXPECT_EQ(pulls[0]["offset"], 0);
  EXPECT_EQ(pulls[1]["offset"], kPage);
  EXPECT_EQ(pulls[1]["table"], "folders");
  std::vector<SyncProgress> folderPulls;
  for (const auto& p : _progress) {
    if (p.phase == "pull" && p.table == "folders") folderPulls.push_back(p);
  }
  ASSERT_EQ(folderPulls.size(), 3u);
  // The total is not known while pages are coming, so it is an estimate: 1 at the start, one more
  // full page while the service says there is more, and the real number of rows once the last page
  // is in.
  EXPECT_EQ(folderPulls[0], (SyncProgress{"pull", "folders", 0, 1}));
  EXPECT_EQ(folderPulls[1], (SyncProgress{"pull", "folders", kPage, 2 * kPage}));
  EXPECT_EQ(folderPulls[2], (SyncProgress{"pull", "folders", kPage + 3, kPage + 3}));
  // The watermark comes from the last page and is stored in UTC: 08:00 at +08:00 is midnight,
  // hence 00:00:00.000Z on the same day.
  EXPECT_EQ(watermark("folders"), "2026-03-04T00:00:00.000Z");
  EXPECT_EQ(box("folders").length(), static_cast<std::size_t>(kPage + 3));

  // The next run sends the saved watermark.
  _pages.clear();
  run();
  const auto later = bodies("/api/sync/pull");
  // The first run made eight pulls, two for folders and one for each of the other six tables, so
  // index 8 is the first pull of the second run.
  EXPECT_EQ(later[8]["table"], "folders");
  EXPECT_EQ(later[8]["lastSyncAt"], "2026-03-04T00:00:00.000Z");
}

TEST_F(ProtocolTest, APageEndedEarlyIsFollowedByTheRowsAfterIt) {
  // The service keeps a page to a few megabytes, so a page may hold fewer rows than the limit
  // and still say there is more.
  _pages["folders"] = {page(folders(0, 3), true, "2026-03-03T00:00:00Z"),
                       page(folders(3, kPage), true, "2026-03-03T01:00:00Z"),
                       page(folders(3 + kPage, 2), false, "2026-03-03T02:00:00Z")};
  const SyncResult r = run();
  ASSERT_TRUE(r.success) << r.errorMessage.value_or("").toStdString();
  EXPECT_EQ(r.count("pull_folders"), kPage + 5);
  std::vector<int> offsets;
  for (const auto& body : bodies("/api/sync/pull"))
    if (body["table"] == "folders") offsets.push_back(body["offset"]);
  // The next offset grows by the rows received, not by the limit. Stepping by kPage after the
  // first page of 3 would skip rows and, with this script, get an empty page that ends the pull
  // early.
  EXPECT_EQ(offsets, (std::vector<int>{0, 3, 3 + kPage}));
  EXPECT_EQ(storage().getAllFolders().size(), static_cast<std::size_t>(kPage + 5));
}

TEST_F(ProtocolTest, PageWithoutRecordsOrHasMoreEndsAndNothingReceivedKeepsTheWatermark) {
  setWatermark("groups", "2026-03-01T00:00:00.000Z");
  // The answer has a newer `maxUpdatedAt` but no rows. Moving the watermark without having
  // received anything could pass over records, so the old one must stay.
  _pages["groups"] = {Answer{200, R"({"maxUpdatedAt":"2026-03-09T00:00:00Z"})"}};
  const SyncResult r = run();
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.count("pull_groups"), 0);
  EXPECT_EQ(watermark("groups"), "2026-03-01T00:00:00.000Z");
  // One pull per table: a missing `hasMore` counts as false and asks for no second page.
  EXPECT_EQ(bodies("/api/sync/pull").size(), 7u);
}

TEST_F(ProtocolTest, PushSendsFullBatchesInBoxOrder) {
  const int n = 2 * kPage + 20;
  // Zero padding to four digits makes name order equal to number order, and "zz-deleted" sorts
  // behind them all, so the position of each record in the batches is known.
  for (int i = 0; i < n; ++i) storage().addWord(makeWord(QStringLiteral("w%1").arg(i, 4, 10, QChar('0')), at(3)));
  storage().addWord(makeWord("zz-deleted", at(3), true));
  const SyncResult r = run();
  ASSERT_TRUE(r.success);
  EXPECT_EQ(r.count("push_words"), n + 1);  // the deletion mark travels too
  const auto pushes = bodies("/api/sync/push");
  ASSERT_EQ(pushes.size(), 3u);
  EXPECT_EQ(pushes[0]["records"].size(), static_cast<std::size_t>(kPage));
  EXPECT_EQ(pushes[1]["records"].size(), static_cast<std::size_t>(kPage));
  // 2 * kPage + 20 words and one deletion make two full batches and a rest of 21. In that last
  // batch index 19 is word n - 1 and index 20 is the deletion.
  EXPECT_EQ(pushes[2]["records"].size(), 21u);
  EXPECT_EQ(pushes[0]["table"], "words");
  EXPECT_EQ(pushes[0]["records"][0]["word"], "w0000");
  EXPECT_EQ(pushes[2]["records"][19]["word"], QStringLiteral("w%1").arg(n - 1, 4, 10, QChar('0')).toStdString());
  EXPECT_EQ(pushes[2]["records"][20]["isDeleted"], true);
  // No progress during a table's push besides its start.
  int wordPushEvents = 0;
  for (const auto& p : _progress) wordPushEvents += p.phase == "push" && p.table == "words";
  EXPECT_EQ(wordPushEvents, 1);
}

// Each table's watermark is saved as soon as its own pull ends, so tables finished before the
// failure are not pulled from the start again. The counts are dropped even so, because a failed
// run reports none.
TEST_F(ProtocolTest, FailureInTheWordsPullKeepsEarlierWatermarksAndReturnsNoCounts) {
  _pages["folders"] = {page(folders(0, 2), false, "2026-03-03T00:00:00Z")};
  // A deleted record may come with just its id and the mark; the other fields are not needed for
  // the page to be accepted.
  _pages["sentences"] = {page(Json::array({{{"id", "s"}, {"isDeleted", true}}}), false, "2026-03-05T00:00:00Z")};
  _pages["words"] = {Answer{500, R"({"error":"boom"})"}};
  storage().addFolder(makeFolder("gone", at(2), true));
  const SyncResult r = run();
  EXPECT_FALSE(r.success);
  EXPECT_TRUE(r.counts.empty());
  EXPECT_EQ(r.errorMessage, "服务器内部错误，请联系管理员");
  EXPECT_EQ(watermark("folders"), "2026-03-03T00:00:00.000Z");
  EXPECT_EQ(watermark("sentences"), "2026-03-05T00:00:00.000Z");
  EXPECT_FALSE(watermark("words"));
  EXPECT_TRUE(box("folders").containsKey("gone"));  // marks stay for the next run
  EXPECT_TRUE(LogLines::contains("[SyncService] 同步失败: "));
  EXPECT_TRUE(LogLines::contains("[SyncService] 堆栈: "));
  // The run stops at the failing table: sentence_words and review_histories come after words and
  // are never asked for.
  EXPECT_EQ(bodies("/api/sync/pull").back()["table"], "words");
}

TEST_F(ProtocolTest, UnauthorizedAnswerClearsTheLoginAndSaysTheLoginEnded) {
  _server->on("POST", "/api/sync/push", Answer{401, R"({"error":"TOKEN_EXPIRED"})"});
  // Without a record to send there would be no push request, and the 401 scripted for that path
  // would never be met.
  storage().addFolder(makeFolder("a", at(2)));
  const SyncResult r = run();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.errorMessage, "登录已过期，请重新登录");
  EXPECT_FALSE(storage().getSettings()->isLoggedIn());
}

// A page is checked as a whole before any of it is stored. The first record, f0, is valid and
// newer than the local f0, so storing records one by one would already have renamed the local
// folder to "n" before the second one failed.
TEST_F(ProtocolTest, WrongShapePageIsRefusedWithNothingChanged) {
  storage().addFolder(makeFolder("f0", at(1)));
  Json records = folders(0, 2);
  // A string where an integer belongs; the value is not converted.
  records[1]["sortOrder"] = "2";
  _pages["folders"] = {page(records, false, "2026-03-03T00:00:00Z")};
  // The library already synced with this account: the run's one note of it is written once.
  LibraryAccount(storage()).bindToCurrentAccount();
  const QByteArray before = boxFiles();
  const SyncResult r = run();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.errorMessage, "数据解析失败，请检查数据完整性或联系客服");
  EXPECT_EQ(boxFiles(), before);
  EXPECT_EQ(storage().getFolder("f0")->name, "文件夹 f0");
  EXPECT_FALSE(watermark("folders"));
}

TEST_F(ProtocolTest, RefusedConnectionGivesItsText) {
  pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  // Gives the run something to push, so the refused connection is met by the first push rather
  // than by a pull.
  storage().addFolder(makeFolder("a", at(2)));
  const SyncResult r = run();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.errorMessage, "无法连接到服务器，请检查网络连接或稍后重试");
}

// Nothing is stored here, so the request left waiting is the first pull, and the run ends when the
// client's own time limit passes.
TEST_F(ProtocolTest, ServiceThatNeverAnswersGivesTheTimeoutText) {
  SilentServer silent;
  pointAt(silent.url());
  const SyncResult r = run();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.errorMessage, "服务器响应超时，请稍后重试");
}

// A version below 5 drops the watermarks once, which makes that run pull from null. After it the
// version is 5, so a watermark set later survives the next run.
TEST_F(ProtocolTest, OldDataVersionForgetsWatermarksOnceAndSetsFive) {
  setWatermark("folders", "2026-03-01T00:00:00.000Z");
  auto s = storage().getSettings();
  s->syncDataVersion = 4;
  storage().saveSettings(s);
  run();
  EXPECT_EQ(storage().getSettings()->syncDataVersion, 5);
  EXPECT_EQ(bodies("/api/sync/pull")[0]["lastSyncAt"], nullptr);
  setWatermark("folders", "2026-03-01T00:00:00.000Z");
  run();
  // The first run made pulls 0 to 6, so index 7 is the folders pull of the second run.
  EXPECT_EQ(bodies("/api/sync/pull")[7]["lastSyncAt"], "2026-03-01T00:00:00.000Z");
}

TEST_F(ProtocolTest, ResetForFullSyncForgetsEveryWatermark) {
  setWatermark("folders", "2026-03-01T00:00:00.000Z");
  await(SyncService::instance().resetForFullSync());
  EXPECT_FALSE(storage().getSettings()->lastSyncAtByTable);
  // Opening the store again shows that the reset reached the disk and not just the settings object
  // in memory.
  reopen();
  EXPECT_FALSE(storage().getSettings()->lastSyncAtByTable);
}

// Pins the exact text sent for each table. Besides key order this fixes number forms, such as
// 1000.0 for a time and 1 for an interval, and it shows that unset values like `meaning` and
// `nextReview` are sent as null instead of being left out.
TEST_F(ProtocolTest, PushWireFormsCarryTheirKeysInOrder) {
  auto f = makeFile("a1", "F", at(3));
  f->objectKey = "audio/x";
  storage().addAudioFile(f);
  storage().addAudioFile(makeFile("nofolder", "", at(3)));
  auto s = makeSentence("s", "a1", at(3));
  s->nextReview.reset();
  storage().addSentences({s});
  storage().addGroup(makeGroup("g", at(3)));
  storage().addSentenceWord(makeLink("s", "run", at(3)));
  auto w = makeWord("run", at(3));
  w->meaning.reset();
  storage().addWord(w);
  storage().addReviewHistory(makeLog("h", "word", "run", at(3)));
  ASSERT_TRUE(run().success);
  std::map<std::string, std::string> firstByTable;
  // Each table has fewer records than one batch, so there is one push body per table and no entry
  // is overwritten.
  for (const auto& b : bodies("/api/sync/push")) firstByTable[b["table"]] = b["records"][0].dump();
  EXPECT_EQ(firstByTable["audio_files"],
            R"({"id":"a1","folderId":"F","fileName":"a1.mp3","duration":60,"isProcessed":false,"objectKey":"audio/x",)"
            R"("sortOrder":0,"createdAt":"2026-03-01T00:00:00.000Z","updatedAt":"2026-03-03T00:00:00.000Z","isDeleted":false})");
  EXPECT_EQ(firstByTable["sentences"],
            R"({"id":"s","audioFileId":"a1","groupId":"default","startTime":1000.0,"endTime":2500.0,)"
            R"("englishText":"Hello s","chineseText":"你好","inReviewPool":false,"interval":1,"easeFactor":2.5,)"
            R"("nextReview":null,"updatedAt":"2026-03-03T00:00:00.000Z","isDeleted":false})");
  EXPECT_EQ(firstByTable["groups"],
            R"({"id":"g","name":"分组 g","isDefault":false,"createdAt":"2026-03-01T00:00:00.000Z",)"
            R"("updatedAt":"2026-03-03T00:00:00.000Z","isDeleted":false})");
  EXPECT_EQ(firstByTable["words"],
            R"({"word":"run","groupId":"default","meaning":null,"interval":1,"easeFactor":2.5,)"
            R"("nextReview":"2026-03-20T00:00:00.000Z","updatedAt":"2026-03-03T00:00:00.000Z","isDeleted":false})");
  // A link carries its two keys and `addedAt` alone, with no `updatedAt` or `isDeleted`.
  EXPECT_EQ(firstByTable["sentence_words"], R"({"sentenceId":"s","word":"run","addedAt":"2026-03-03T00:00:00.000Z"})");
  EXPECT_EQ(firstByTable["review_histories"],
            R"({"id":"h","itemType":"word","itemId":"run","rating":"good","reviewedAt":"2026-03-03T00:00:00.000Z",)"
            R"("intervalBefore":1,"intervalAfter":3,"easeFactorBefore":2.5,"easeFactorAfter":2.6,"groupId":"default"})");
}

TEST_F(ProtocolTest, WithAWatermarkPendingChangesTravelAndWithoutOneEveryRecord) {
  storage().addFolder(makeFolder("settled", at(4)));
  storage().addReviewHistory(makeLog("h-settled", "word", "a", at(5)));
  storage().addAudioFile(makeFile("nofolder", "", at(6)));
  // Adding the records marked them as pending. Clearing those marks makes them settled, so the
  // counts below come from the later changes alone.
  acknowledgeAll();
  setWatermark("folders", "2026-03-05T00:00:00.000Z");
  setWatermark("audio_files", "2026-03-05T00:00:00.000Z");
  setWatermark("review_histories", "2026-03-05T00:00:00.000Z");
  // Changes made here travel whatever their times say.
  storage().addFolder(makeFolder("new", at(1)));
  storage().addFolder(makeFolder("newDeleted", at(6), true));
  storage().addReviewHistory(makeLog("h-new", "word", "a", at(1)));
  auto nofolder = storage().getAudioFile("nofolder");
  nofolder->fileName = "x.mp3";
  nofolder->save();
  auto counts = SyncService::instance().getPendingSyncCounts();
  // "new" and "newDeleted" count and "settled" does not. "new" is dated the 1st, before the
  // watermark of the 5th, so it is the mark that selects it and not its time.
  EXPECT_EQ(counts[0], (std::pair<QString, std::int64_t>("folders", 2)));
  EXPECT_EQ(counts[6], (std::pair<QString, std::int64_t>("review_histories", 1)));
  // Without a watermark every record goes, marked ones included; an audio
  // file without a folder never does.
  await(SyncService::instance().resetForFullSync());
  counts = SyncService::instance().getPendingSyncCounts();
  // Now "settled" goes too, which makes three folders, and both review logs count.
  EXPECT_EQ(counts[0].second, 3);
  EXPECT_EQ(counts[1].second, 0);
  EXPECT_EQ(counts[6].second, 2);
  ASSERT_TRUE(run().success);
  // One push for folders and one for the review logs; audio_files has nothing it may send and so
  // makes no request.
  EXPECT_EQ(bodies("/api/sync/push").size(), 2u);
  // Everything sent was acknowledged.
  for (const char* b : {"folders", "audio_files", "review_history"}) EXPECT_TRUE(pendingKeys(b).empty()) << b;
}

struct MessageCase {
  const char* text;
  const char* message;
};

// The function under test is static and works on text alone, so no store or server is set up.
class FormatErrorMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FormatErrorMessage, FirstMarkerWins) {
  EXPECT_EQ(SyncService::_formatErrorMessage(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().message));
}

// Several texts hold two markers to fix their order: a type error wins over "Connection refused",
// that wins over the general connection error, and "SocketException" wins over 500. Matching is
// case-sensitive, so "connection Error" gets the general text, as does an empty message. Cases are
// named by their position, so one inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Markers, FormatErrorMessage,
    ::testing::Values(
        MessageCase{"type 'String' is not a subtype of type 'int' of 'interval'", "数据解析失败，请检查数据完整性或联系客服"},
        MessageCase{"type cast failed, Connection refused", "数据解析失败，请检查数据完整性或联系客服"},
        MessageCase{"NoSuchMethodError", "数据解析失败，请检查数据完整性或联系客服"},
        MessageCase{"HttpError [connection error]: Connection refused", "无法连接到服务器，请检查网络连接或稍后重试"},
        MessageCase{"HttpError [connection error]: Host unreachable", "网络连接失败，请检查网络设置"},
        MessageCase{"SocketException: 500", "网络连接失败，请检查网络设置"},
        MessageCase{"HttpError [receive timeout]: no answer", "服务器响应超时，请稍后重试"},
        MessageCase{"TimeoutException after 0:00:30", "服务器响应超时，请稍后重试"},
        MessageCase{"HttpError [bad response]: the server answered with status 503. Server error - x",
                    "服务器内部错误，请联系管理员"},
        MessageCase{"HttpError [bad response]: the server answered with status 401. Client error - x",
                    "登录已过期，请重新登录"},
        MessageCase{"HttpError [bad response]: the server answered with status 404. Client error - x",
                    "请求参数错误，请稍后重试"},
        MessageCase{"status 400", "请求参数错误，请稍后重试"},
        MessageCase{"Unauthorized", "登录已过期，请重新登录"},
        MessageCase{"code 401", "登录已过期，请重新登录"},
        MessageCase{"connection Error", "同步失败，请稍后重试"},
        MessageCase{"", "同步失败，请稍后重试"}));

}  // namespace
}  // namespace sonavi::test
