/*
 * Runs the player page's two ways of replacing a file's sentences, subtitle import and cloud
 * recognition, with scripted answers in place of a user. A test queues what the picker and the
 * confirm dialogs will answer, opens the page on a file, awaits the flow, then compares the page's
 * sentences with the stored ones and with the dialogs and snack bars that the host recorded.
 * Answers have to be queued before the flow asks for them. The last two tests cover what can
 * change around an import: the loaded file, and a view that still holds an old sentence.
 */
#include "player_fixture.h"
#include "support/held_fakes.h"
#include "services/storage/storage_service.h"
#include "utils/app_exception.h"

namespace sonavi {
namespace {

using test::await;
using test::PlayerTest;
using test::spin;

class PlayerSourcesTest : public PlayerTest {
 protected:
  // The tests rely on exactly these two sentences, back to back over 0–6000 ms: they give the "2
  // 条" in the replace question and the count that a refused or failed flow must leave alone.
  void SetUp() override {
    PlayerTest::SetUp();
    _file = addLocalFile(QStringLiteral("talk.mp3"));
    addTimed(_file->id, "old1", 0, 3000, "Old one");
    addTimed(_file->id, "old2", 3000, 6000, "Old two");
  }
  // Builds the sentence in memory only and does not store it, so a recognised sentence found in
  // storage later must have been saved by the flow. Times are in milliseconds.
  std::shared_ptr<Sentence> recognised(const QString& id, double start, double end, const QString& text) {
    auto s = std::make_shared<Sentence>();
    s->id = id;
    s->audioFileId = _file->id;
    s->startTime = start;
    s->endTime = end;
    s->englishText = text;
    return s;
  }
  std::shared_ptr<AudioFile> _file;
};

TEST_F(PlayerSourcesTest, ImportedSubtitlesReplaceTheSentencesAndTheHighlightWaitsForPlayback) {
  auto& page = openLoaded(_file->id);
  // 4000 lies in the second sentence (3000–6000), which puts the highlight on index 1 before the
  // import.
  position(4000);
  ASSERT_EQ(page.currentSentenceIndex(), 1);
  // The cues are given in reverse time order, so "Earlier" at index 0 below shows that the import
  // sorts by start time rather than by cue number.
  _picker.answers.push_back({outsideFile("talk.srt", "1\n00:00:05,000 --> 00:00:06,000\nLater\n\n"
                                                     "2\n00:00:01,000 --> 00:00:02,000\nEarlier\n")});
  _host.confirmAnswers = {true};
  await(page.sources()->importSubtitleFlow());
  ASSERT_EQ(confirmTitles(), QStringList{"替换句子"});
  EXPECT_EQ(_host.confirms[0].message, "该音频已有 2 条句子，是否用字幕替换？");
  EXPECT_EQ(snackTexts(), QStringList{"成功导入 2 条句子"});
  ASSERT_EQ(page.sentences().size(), 2u);
  EXPECT_EQ(page.sentences()[0]->englishText, "Earlier");
  EXPECT_EQ(page.currentSentenceIndex(), 1);  // left until the next position event
  EXPECT_TRUE(storage().getAudioFile(_file->id)->isProcessed);
  // Two, not four: the old sentences no longer count as the file's own once the new ones are
  // saved.
  EXPECT_EQ(storage().getSentencesByAudio(_file->id).size(), 2u);
  // 1500 is inside the cue from 1000 to 2000, which is first after sorting.
  position(1500);
  EXPECT_EQ(page.currentSentenceIndex(), 0);
}

TEST_F(PlayerSourcesTest, ASubtitleWithoutCuesChangesNothing) {
  auto& page = openLoaded(_file->id);
  // Blank lines alone hold no cue, so the flow has to end before the replace question; no confirm
  // answer is queued here.
  _picker.answers.push_back({outsideFile("empty.srt", "\n\n")});
  await(page.sources()->importSubtitleFlow());
  EXPECT_TRUE(_host.confirms.empty());
  EXPECT_EQ(page.sentences().size(), 2u);
  EXPECT_EQ(storage().getSentencesByAudio(_file->id).size(), 2u);
  EXPECT_EQ(_host.snackBars.size(), 1u);
}

// The file from SetUp is given no object key, and that is what makes the flow stop with a notice
// instead of calling the recogniser.
TEST_F(PlayerSourcesTest, RecognitionNeedsAnUploadedFile) {
  auto& page = openLoaded(_file->id);
  bool asked = false;
  page.setRecogniser([&asked](QString, QString, AsrService::AttemptCallback, AsrService::ContinueCallback)
                         -> QCoro::Task<AsrResult> {
    asked = true;
    co_return AsrResult{};
  });
  await(page.sources()->cloudAsrRecogniseFlow());
  ASSERT_EQ(confirmTitles(), QStringList{"无法识别"});
  EXPECT_EQ(_host.confirms[0].message, "该音频文件尚未上传到云端，请先上传文件后再进行识别。");
  EXPECT_EQ(_host.confirms[0].confirmText, "知道了");
  EXPECT_FALSE(asked);
}

TEST_F(PlayerSourcesTest, RecognitionCountsAttemptsAsksToGoOnAndReplacesTheSentences) {
  _file->objectKey = QStringLiteral("audio/u1/talk.mp3");
  // Saved again before the page opens, so that the page loads a file that counts as uploaded.
  storage().addAudioFile(_file);
  auto& page = openLoaded(_file->id);
  QStringList statuses;
  // Optional, so that a question never asked (empty) differs from one answered with no.
  std::optional<bool> goOn;
  page.setRecogniser([&](QString key, QString fileId, AsrService::AttemptCallback onAttempt,
                         AsrService::ContinueCallback askContinue) -> QCoro::Task<AsrResult> {
    EXPECT_EQ(key, "audio/u1/talk.mp3");
    EXPECT_EQ(fileId, _file->id);
    // The status has to be sampled in here, while recognition runs, because it is empty again once
    // the flow is over.
    statuses << page.sources()->recognitionStatus();
    onAttempt(3, 20);
    statuses << page.sources()->recognitionStatus();
    goOn = co_await askContinue();
    AsrResult result;
    // Out of order on purpose: r1 is second here but must come first on the page. Index 1 in the
    // next statement is therefore r1.
    result.sentences = {recognised("r2", 2000, 4000, "Two"), recognised("r1", 0, 2000, "One"),
                        recognised("r3", 4000, 7000, "Three")};
    result.sentences[1]->wordTimes = QStringLiteral(R"([{"text":"One","startTime":0,"endTime":2000}])");
    co_return result;
  });
  // Used in order: the first answer starts the recognition, the second agrees to keep waiting
  // after the timeout question.
  _host.confirmAnswers = {true, true};
  await(page.sources()->cloudAsrRecogniseFlow());
  EXPECT_EQ(statuses, (QStringList{"云端识别中 (0/20)", "云端识别中 (3/20)"}));
  EXPECT_EQ(confirmTitles(), (QStringList{"云端音频识别", "识别超时"}));
  // 15 points at one per 6 seconds stands for about 90 seconds, so the estimate does not come from
  // the sentences, which end at 6 seconds and would cost 1 point.
  EXPECT_EQ(_host.confirms[0].message, "是否对该音频进行云端语音识别？\n识别结果将替换现有句子。\n预计消耗 15 点（每 6 秒音频 1 点）。");
  EXPECT_EQ(_host.confirms[1].message, "语音识别尚未完成，是否继续等待？");
  EXPECT_EQ(goOn, true);
  EXPECT_EQ(snackTexts(), QStringList{"识别完成，共 3 个句子"});
  EXPECT_FALSE(page.sources()->isRecognising());
  EXPECT_EQ(page.sources()->recognitionStatus(), "");
  ASSERT_EQ(page.sentences().size(), 3u);
  EXPECT_EQ(page.sentences()[0]->id, "r1");
  // The word times are stored with their sentence.
  EXPECT_EQ(storage().getSentenceById("r1")->wordTimes, QStringLiteral(R"([{"text":"One","startTime":0,"endTime":2000}])"));
  EXPECT_FALSE(storage().getSentenceById("r2")->wordTimes.has_value());
  // Holds whether the old row is gone or is still there but marked as deleted.
  EXPECT_FALSE(storage().getSentenceById("old1") && !storage().getSentenceById("old1")->isDeleted);
  EXPECT_TRUE(storage().getAudioFile(_file->id)->isProcessed);
}

TEST_F(PlayerSourcesTest, FailedOrEmptyRecognitionKeepsTheSentencesAndSaysWhy) {
  _file->objectKey = QStringLiteral("audio/u1/talk.mp3");
  storage().addAudioFile(_file);
  struct Case {
    const char* name;
    bool throws;
    QString message;
  };
  const Case cases[] = {{"empty result", false, "识别失败: 未识别到句子"},
                        {"service failure", true, "识别失败: 余额不足"}};
  for (const Case& c : cases) {
    // Cleared for each case, since the titles and index 1 below count from the first dialog of
    // this run.
    _host.confirms.clear();
    auto& page = openLoaded(_file->id);
    const bool throws = c.throws;
    page.setRecogniser([throws](QString, QString, AsrService::AttemptCallback,
                                AsrService::ContinueCallback) -> QCoro::Task<AsrResult> {
      // The exception's own message must reach the user after the "识别失败: " prefix.
      if (throws) throw AppException(QStringLiteral("余额不足"));
      co_return AsrResult{};
    });
    _host.confirmAnswers = {true};
    await(page.sources()->cloudAsrRecogniseFlow());
    ASSERT_EQ(confirmTitles(), (QStringList{"云端音频识别", "处理失败"})) << c.name;
    EXPECT_EQ(_host.confirms[1].message, c.message) << c.name;
    EXPECT_FALSE(page.sources()->isRecognising()) << c.name;
    // Also what lets the second case start from the same two sentences as the first.
    EXPECT_EQ(storage().getSentencesByAudio(_file->id).size(), 2u) << c.name;
  }
}

TEST_F(PlayerSourcesTest, ADeclinedRecognitionDoesNotStart) {
  _file->objectKey = QStringLiteral("audio/u1/talk.mp3");
  storage().addAudioFile(_file);
  auto& page = openLoaded(_file->id);
  bool asked = false;
  page.setRecogniser([&asked](QString, QString, AsrService::AttemptCallback, AsrService::ContinueCallback)
                         -> QCoro::Task<AsrResult> {
    asked = true;
    co_return AsrResult{};
  });
  _host.confirmAnswers = {false};
  await(page.sources()->cloudAsrRecogniseFlow());
  EXPECT_FALSE(asked);
  EXPECT_FALSE(page.sources()->isRecognising());
}

}  // namespace
}  // namespace sonavi

namespace sonavi {
namespace {

// The import belongs to the file that was loaded when it began: the playlist
// moving on during the picker must not put this file's subtitles on the next.
TEST_F(PlayerSourcesTest, ASubtitleImportStaysWithItsFileWhenThePlaylistMovesOn) {
  const auto next = addLocalFile(QStringLiteral("next.mp3"));
  addTimed(next->id, "next1", 0, 3000, "Next one");
  // Serves as a marker: replacing this sentence by mistake would lose its place in the pool, even
  // if the text looked right.
  storage().addSentenceToReviewPool("next1", "default");
  auto& page = openLoaded(_file->id);
  test::HeldWaits waits;
  test::HeldFilePicker picker(waits);
  page.setFilePicker(&picker);
  _host.confirmAnswers = {true};

  // Started but not awaited, so that the playlist can move while the picker is still open. The
  // flow finishes only after the held wait is answered below.
  auto flow = page.sources()->importSubtitleFlow();
  ASSERT_TRUE(test::pumpUntil([&] { return waits.oldest() == "picker"; }));
  _player->emitIndex(1);  // the playlist moved on to next.mp3
  ASSERT_EQ(page.loadedFile()->id, next->id);
  waits.answerOldest(QStringList{outsideFile("talk.srt", "1\n00:00:01,000 --> 00:00:02,000\nFresh\n")});
  await(std::move(flow));

  const auto mine = storage().getSentencesByAudio(_file->id);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]->englishText, "Fresh");
  const auto theirs = storage().getSentencesByAudio(next->id);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0]->id, "next1");
  EXPECT_TRUE(theirs[0]->inReviewPool);
  ASSERT_EQ(page.sentences().size(), 1u);
  EXPECT_EQ(page.sentences()[0]->id, "next1");  // the screen still shows next.mp3's lines
}

// A detail view open over sentences that an import replaced closes, and an
// add from a view that is older still does not put a deleted sentence in the pool.
TEST_F(PlayerSourcesTest, ReplacedSentencesCloseTheDetailViewAndAStaleAddSaysSo) {
  auto& page = openLoaded(_file->id);
  page.capture()->openDetail(0);
  ASSERT_TRUE(page.capture()->showsDetail());
  // The shared pointer keeps the old sentence alive after the import, as a view opened earlier
  // would.
  const std::shared_ptr<Sentence> stale = page.capture()->detailSentence();
  _picker.answers.push_back({outsideFile("talk.srt", "1\n00:00:01,000 --> 00:00:02,000\nFresh\n")});
  _host.confirmAnswers = {true};
  await(page.sources()->importSubtitleFlow());
  EXPECT_FALSE(page.capture()->showsDetail());

  await(page.capture()->actuallyAddToPool(stale));
  // The replaced row can still be read by its id, so its flag can be checked directly.
  EXPECT_FALSE(storage().getSentenceById(stale->id)->inReviewPool);
  EXPECT_TRUE(snackTexts().contains("该句子已被替换，未加入复习池"));
  EXPECT_FALSE(snackTexts().contains("已加入复习池"));
}

}  // namespace
}  // namespace sonavi
