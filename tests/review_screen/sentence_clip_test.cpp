// Sentence clips on the shared player: the end trimming, the toggle and the
// two failure dialogs.
#include "screens/review/sentence_clip_player.h"
#include "review_screen_fixture.h"

namespace sonavi::test {
namespace {

class SentenceClipTest : public ReviewScreenTest {
 protected:
  void SetUp() override {
    ReviewScreenTest::SetUp();
    // A clip player of its own, apart from the one the review state uses, but on the same audio
    // service and dialog host, so its effects show up in the fixture's recorders.
    _clips = std::make_unique<SentenceClipPlayer>();
    _clips->setAudioService(_audio.get());
    _clips->setDialogHost(&_host);
  }
  void TearDown() override {
    // Released before the base fixture, which destroys the audio service this object points to.
    _clips.reset();
    ReviewScreenTest::TearDown();
  }
  std::unique_ptr<SentenceClipPlayer> _clips;
};

// Sentence bounds in fractional milliseconds, and the whole milliseconds the player should
// receive.
struct ClipCase {
  double start;
  double end;
  std::int64_t clipStart;
  std::int64_t clipEnd;
};

// The cut depends on the sentence's length, and the rows sit on both sides of its limits. In the
// last row 2600.7 - 1234.9 is 1365.8 ms, so 100 ms come off: 2500.7 is cut to 2500, and the start
// 1234.9 to 1234.
TEST_F(SentenceClipTest, LongerSentencesStopEarlierOnThePlayer) {
  addAudioFile("file-1");
  const std::vector<ClipCase> cases = {
      {1000, 1800, 1000, 1800},      // 800 ms: to its full end
      {1000, 2000, 1000, 2000},      // exactly 1000 ms: unchanged
      {4000, 6000, 4000, 5900},      // 2000 ms: 100 ms early
      {4000, 7000, 4000, 6900},      // exactly 3000 ms: still 100 ms
      {10000, 15000, 10000, 14700},  // 5000 ms: 300 ms early
      {1234.9, 2600.7, 1234, 2500},  // whole milliseconds, cut off
  };
  int i = 0;
  for (const auto& c : cases) {
    // A new id for each row, because pressing play on the sentence already playing would pause it
    // and set no clip.
    const auto sentence = addSentence(QStringLiteral("s%1").arg(i++), c.start, c.end);
    await(_clips->play(sentence));
    // Stops here when nothing was recorded, as back() on an empty list is undefined.
    ASSERT_FALSE(_player->clips.empty());
    EXPECT_EQ(_player->clips.back().startMs, c.clipStart) << c.end - c.start;
    EXPECT_EQ(_player->clips.back().endMs, c.clipEnd) << c.end - c.start;
    EXPECT_EQ(_player->loaded.at(0).filePath, _dir.file("file-1.mp3"));
    EXPECT_TRUE(_clips->isPlaying(*sentence));
    EXPECT_TRUE(_player->playing());
    // The static calculation must agree with what reached the player, so both are held to the same
    // expected numbers.
    const auto expected = SentenceClipPlayer::clipFor(c.start, c.end);
    EXPECT_EQ(expected, (SentenceClipPlayer::Clip{c.clipStart, c.clipEnd}));
  }
}

TEST_F(SentenceClipTest, PlayOnThePlayingSentencePausesAndTheNextPressRestartsTheClip) {
  addAudioFile("file-1");
  const auto sentence = addSentence("s1", 4000, 6000);
  await(_clips->play(sentence));
  EXPECT_EQ(_player->loads, 1);

  // The second press is a toggle: it pauses and drops the mark, and the load count stays at 1.
  await(_clips->play(sentence));
  EXPECT_EQ(_player->pauseCalls, 1);
  EXPECT_FALSE(_clips->isPlaying(*sentence));
  EXPECT_EQ(_player->loads, 1);

  await(_clips->play(sentence));
  // The third press does not resume. It loads again and sets the clip anew, which is why both
  // counts reach 2 and the start is 4000 again.
  EXPECT_EQ(_player->loads, 2);
  EXPECT_EQ(_player->clips.size(), 2u);
  EXPECT_EQ(_player->clips.back().startMs, 4000);
  EXPECT_TRUE(_clips->isPlaying(*sentence));
}

TEST_F(SentenceClipTest, TheMarksClearWhenTheClipCompletes) {
  addAudioFile("file-1");
  const auto sentence = addSentence("s1", 0, 800);
  await(_clips->play(sentence));
  spin(10);  // the subscription's first delivery
  ASSERT_TRUE(_clips->isPlaying(*sentence));
  // Reports the end of the clip as the player would. The mark is checked straight after, with no
  // further spin.
  _player->emitState(false, ProcessingState::completed);
  EXPECT_FALSE(_clips->isPlayingAny());
  // Pressing play again now plays the clip from its start.
  await(_clips->play(sentence));
  // One load for the first press and one for this press; a pause would have left the count at 1.
  EXPECT_EQ(_player->loads, 2);
}

TEST_F(SentenceClipTest, AnotherSentenceOfTheSameFileTakesOver) {
  addAudioFile("file-1");
  const auto first = addSentence("s1", 0, 1500);
  const auto second = addSentence("s2", 2000, 3500);
  await(_clips->play(first));
  await(_clips->play(second));
  // Playing another sentence is not the toggle, even though both clips come from one audio file.
  EXPECT_EQ(_player->pauseCalls, 0);
  EXPECT_FALSE(_clips->isPlaying(*first));
  EXPECT_TRUE(_clips->isPlaying(*second));
}

TEST_F(SentenceClipTest, AMissingFileRecordOrFileGivesItsDialogAndPlaysNothing) {
  // No record with the id "file-gone" is ever added, so the lookup of the audio file itself fails.
  const auto orphan = addSentence("s1", 0, 1500, "default", "file-gone");
  await(_clips->play(orphan));
  // Here the record exists but its file does not, which leads to the second message, the one that
  // names the file.
  addAudioFile("file-2", false);
  const auto notDownloaded = addSentence("s2", 0, 1500, "default", "file-2");
  await(_clips->play(notDownloaded));
  // The entries are read by index below, so a wrong count has to end the test here.
  ASSERT_EQ(_host.confirms.size(), 2u);
  EXPECT_EQ(_host.confirms[0].title, "播放失败");
  EXPECT_EQ(_host.confirms[0].message, "音频文件信息不存在，请重新同步数据");
  EXPECT_EQ(_host.confirms[0].confirmText, "确定");
  EXPECT_TRUE(_host.confirms[0].cancelText.isEmpty());
  EXPECT_EQ(_host.confirms[1].message, "音频文件不存在（file-2.mp3），请先下载音频文件");
  EXPECT_EQ(_player->loads, 0);
}

TEST_F(SentenceClipTest, AFileThePlayerCannotLoadIsLoggedNotMarked) {
  addAudioFile("file-1");
  // The file exists on disk, so the checks behind the two dialogs pass and the failure comes from
  // the player's load.
  _player->badPaths.insert(_dir.file("file-1.mp3"));
  const auto sentence = addSentence("s1", 0, 1500);
  // Has to be in place before play, since the message is written during that call.
  LogCapture log;
  await(_clips->play(sentence));
  EXPECT_TRUE(log.contains("播放句子失败: "));
  EXPECT_FALSE(_clips->isPlayingAny());
}

TEST_F(SentenceClipTest, TheSentenceReviewPlaysEachNewCurrentSentence) {
  addAudioFile("file-1");
  addSentence("s1", 0, 1500);
  addSentence("s2", 2000, 7000);
  _state->startSentenceReview();
  // The review starts playback on its own and asynchronously, so the test waits for the clip to be
  // recorded.
  ASSERT_TRUE(spinUntil([&] { return _player->clips.size() == 1; }, 5000));
  _state->showAnswer();
  _state->rate(4);
  ASSERT_TRUE(spinUntil([&] { return _player->clips.size() == 2; }, 5000));
  // The second sentence lasts 5000 ms and so stops 300 ms early, at 6700. The first would have
  // ended at 1400, so this also shows which of the two is playing.
  EXPECT_EQ(_player->clips.back().endMs, 6700);
  // Enter on the playing sentence pauses it.
  _state->handleKey(Qt::Key_Enter);
  ASSERT_TRUE(spinUntil([&] { return _player->pauseCalls == 1; }, 5000));
}

}  // namespace
}  // namespace sonavi::test
