/*
 * Checks the player page by sending it the fake player's position, duration, state and index
 * events and reading back its highlight, texts and requests to the player. Most tests open a page
 * on one file of a three-file folder, then either send events or run a control. Flows are awaited,
 * while keys and events only start work, so a spin of the event loop must come before their
 * effects are checked. Opening another file replaces the page held by the fixture, so earlier page
 * references end there.
 */
#include <QSignalSpy>
#include <QFileInfo>

#include "player_fixture.h"
#include "services/storage/storage_service.h"

namespace sonavi {
namespace {

using test::await;
using test::PlayerTest;
using test::spin;

class PlayerPageTest : public PlayerTest {
 protected:
  // A folder of three files; the middle one has two sentences with a gap.
  void SetUp() override {
    PlayerTest::SetUp();
    // Tests count on this order in the playlist: indexes 0, 1 and 2, with nothing before the first
    // and nothing after the last.
    _first = addLocalFile(QStringLiteral("a.mp3"));
    _middle = addLocalFile(QStringLiteral("b.mp3"));
    _last = addLocalFile(QStringLiteral("c.mp3"));
    // Stored in reverse order on purpose, so the page has to sort by time before s1 can come
    // first.
    addTimed(_middle->id, "s2", 5000, 9000, "Second line");
    addTimed(_middle->id, "s1", 0, 4000, "First line");
  }
  std::shared_ptr<AudioFile> _first, _middle, _last;
};

// ----- loading -----

TEST_F(PlayerPageTest, LoadsTheFolderAsAPlaylistStartsPlayingAndThenTracks) {
  // Loop modes are kept per folder and read while loading, so this has to be stored before the
  // page opens.
  storage().saveLoopModeForFolder(_folder->id, LoopMode::all);
  auto& page = openLoaded(_middle->id);
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(page.title(), "b.mp3");
  ASSERT_EQ(_player->loaded.size(), 3u);
  EXPECT_EQ(_player->loadedIndex, 1);
  EXPECT_EQ(_player->loaded[0].filePath, _first->filePath);
  EXPECT_EQ(_player->loaded[1].tag.subtitleLine, "First line");  // the first sentence after sorting
  // The entry's length is taken from the end of the last sentence: 9000 ms, or 9,000,000
  // microseconds.
  EXPECT_EQ(_player->loaded[1].tag.duration, Micros(9'000'000));
  EXPECT_EQ(_player->loopMode(), LoopMode::all);
  EXPECT_EQ(page.loopModeName(), "all");
  EXPECT_EQ(_player->speeds, std::vector<double>{1.0});  // the player plays at the speed shown
  // Loading starts playback by itself, with a single play request.
  EXPECT_EQ(_player->playCalls, 1);
  // The last sentence's end until the player reports the file's own duration.
  EXPECT_EQ(page.totalMs(), 90'000);
  ASSERT_EQ(page.sentences().size(), 2u);
  EXPECT_EQ(page.sentences()[0]->id, "s1");
  EXPECT_TRUE(_audio->isTracking());
  EXPECT_EQ(_audio->trackedFolderId(), _folder->id);
  EXPECT_TRUE(page.canPreviousFile());
  EXPECT_TRUE(page.canNextFile());
  EXPECT_EQ(_wakeLock.held, 0);  // loading alone takes no lock; opening does
}

TEST_F(PlayerPageTest, OpeningHoldsTheWakeLockUntilTheScreenGoes) {
  auto& page = makePage(_first->id);
  page.open();
  EXPECT_EQ(_wakeLock.held, 1);
  // Opening twice must not take the lock twice, since the page gives it back once.
  page.open();
  EXPECT_EQ(_wakeLock.enables, 1);
  // Lets the load started by open() reach playback before the page is destroyed.
  spin(20);
  _page.reset();
  EXPECT_EQ(_wakeLock.held, 0);
  EXPECT_TRUE(_audioService->isPlaying());  // closing leaves the player playing
}

TEST_F(PlayerPageTest, WithoutSentencesTheTotalIsThePlayersDuration) {
  auto& page = openLoaded(_first->id);
  // Until the player reports otherwise, this is the 90 s given when the file was added.
  EXPECT_EQ(page.totalMs(), 90'000);
  EXPECT_FALSE(page.hasSentences());
  EXPECT_FALSE(page.canPreviousFile());
  // The reported duration replaces the stored one. The text drops the half second: 61,500 ms reads
  // 1:01.
  _player->emitDuration(Micros(61'500'000));
  EXPECT_EQ(page.totalMs(), 61'500);
  EXPECT_EQ(page.durationText(), "1:01");
}

TEST_F(PlayerPageTest, RestoresAPositiveStartPositionOnly) {
  auto& restored = makePage(_middle->id, 6000);
  await(restored.loadAudioFile());
  ASSERT_FALSE(_player->seeks.empty());
  EXPECT_EQ(_player->seeks.back().first, Micros(6'000'000));
  // 6000 ms lies in the second sentence, from 5000 to 9000, so the highlight is right without
  // waiting for playback to move.
  EXPECT_EQ(restored.currentSentenceIndex(), 1);
  _player->seeks.clear();
  // A start position of 0 is where playback begins anyway, so no seek is asked for. The first page
  // is gone from here on.
  openLoaded(_middle->id, 0);
  EXPECT_TRUE(_player->seeks.empty());
}

TEST_F(PlayerPageTest, AFileThatCannotPlayEndsInTheLoadDialogAndTheScreenStays) {
  // The file exists on disk, but the fake player refuses to load this path.
  _player->badPaths = {_middle->filePath};
  auto& page = openLoaded(_middle->id);
  spin(20);
  EXPECT_FALSE(page.isLoading());
  ASSERT_EQ(confirmTitles(), QStringList{"加载失败"});
  EXPECT_TRUE(_host.confirms[0].message.startsWith("加载音频失败: "));
  // Without a cancel text the dialog offers no choice.
  EXPECT_TRUE(_host.confirms[0].cancelText.isEmpty());
  // The route stays after a failed load, unlike the missing-file cases, which close the screen.
  EXPECT_EQ(_scaffold.routeCount(), 1);
  EXPECT_FALSE(_audio->isTracking());
}

TEST_F(PlayerPageTest, AnUnknownFileIsReportedAsNotFound) {
  openLoaded(QStringLiteral("no-such-id"));
  spin(20);
  ASSERT_EQ(_host.confirms.size(), 1u);
  EXPECT_EQ(_host.confirms[0].message, "加载音频失败: Audio file not found");
}

TEST_F(PlayerPageTest, AMissingFileWithoutCloudCopyClosesAfterSayingSo) {
  // No object key is set, so there is no cloud copy to offer and no download question comes up.
  auto gone = addFile(_folder->id, "gone.mp3", 30, StorageType::external, _outside.file("gone.mp3"));
  auto& page = openLoaded(gone->id);
  ASSERT_EQ(confirmTitles(), QStringList{"无法下载"});
  EXPECT_EQ(_host.confirms[0].message, "音频文件不存在且无云端备份，请重新上传");
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(_scaffold.routeCount(), 0);
  EXPECT_EQ(_player->loads, 0);
  // The stored entry changes from external to pending, which records that the audio is not on this
  // device.
  EXPECT_EQ(storage().getAudioFile(gone->id)->storageType, StorageType::pending);
}

TEST_F(PlayerPageTest, ADeclinedDownloadClosesAndLeavesTheFilePending) {
  auto gone = addFile(_folder->id, "gone.mp3", 30, StorageType::internal, QString());
  gone->objectKey = QStringLiteral("audio/u1/gone.mp3");
  storage().addAudioFile(gone);
  // Refusing and dismissing the question, false and no answer, must end the same way.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    // Cleared so the titles below are those of this round alone.
    _host.confirms.clear();
    _host.confirmAnswers = {answer};
    openLoaded(gone->id);
    ASSERT_EQ(confirmTitles(), QStringList{"下载音频"});
    EXPECT_EQ(_host.confirms[0].message, "音频文件不存在，是否立即下载？");
    EXPECT_EQ(_scaffold.routeCount(), 0);
    EXPECT_EQ(_transfer.downloads, 0);
    EXPECT_EQ(_player->loads, 0);
    EXPECT_EQ(storage().getAudioFile(gone->id)->storageType, StorageType::pending);
  }
}

TEST_F(PlayerPageTest, AnAcceptedDownloadShowsItsProgressStoresTheCopyAndPlays) {
  auto gone = addFile(_folder->id, "gone.mp3", 30, StorageType::pending, QString());
  gone->objectKey = QStringLiteral("");  // an empty key still counts as a cloud copy
  storage().addAudioFile(gone);
  // A target path makes the scripted transfer write a file there; left empty, the download fails.
  _transfer.downloadTo = _outside.file("downloaded.mp3");
  _host.confirmAnswers = {true};
  // The page is made without loading so that the status hook can be attached before the download
  // begins.
  auto& page = makePage(gone->id);
  _transfer.statusNow = [&page] { return page.statusText(); };
  await(page.loadAudioFile());
  // The first entry is taken before any progress. The step 0 of 0 has no total to divide by and
  // keeps the preparing text; 40 of 100 then gives 40%.
  EXPECT_EQ(_transfer.seenStatus, (QStringList{"准备下载...", "准备下载...", "下载中 40%", "下载中 100%"}));
  // Read again from storage, as the new path and storage type must be saved there and not just
  // held by the page.
  const auto stored = storage().getAudioFile(gone->id);
  EXPECT_EQ(stored->filePath, _transfer.downloadTo);
  EXPECT_EQ(stored->storageType, StorageType::internal);
  EXPECT_EQ(page.statusText(), "");
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(_player->playCalls, 1);
  EXPECT_EQ(_scaffold.routeCount(), 1);
}

TEST_F(PlayerPageTest, AFailedDownloadSaysSoAndCloses) {
  auto gone = addFile(_folder->id, "gone.mp3", 30, StorageType::pending, QString());
  gone->objectKey = QStringLiteral("audio/u1/gone.mp3");
  storage().addAudioFile(gone);
  // Answers the download question alone. The transfer has no target path here, so it throws and
  // the failure dialog follows.
  _host.confirmAnswers = {true};
  auto& page = openLoaded(gone->id);
  EXPECT_EQ(confirmTitles(), (QStringList{"下载音频", "下载失败"}));
  EXPECT_EQ(_host.confirms[1].message, "下载音频失败，请检查网络后重试");
  EXPECT_EQ(page.statusText(), "");
  EXPECT_EQ(_scaffold.routeCount(), 0);
  EXPECT_EQ(storage().getAudioFile(gone->id)->storageType, StorageType::pending);
}

// ----- sentence detection -----

TEST_F(PlayerPageTest, PositionEventsMoveTheHighlight) {
  auto& page = openLoaded(_middle->id);
  // Attached after loading, so the first highlight is not counted.
  QSignalSpy scrolls(&page, &PlayerPageState::scrollToSentenceRequested);
  struct Step {
    std::int64_t ms;
    int index;
  };
  // 4500 lies in the gap from 4000 to 5000 and already belongs to the coming sentence. 9500 is
  // past the last end and stays on the last one, and 5000 is exactly a start.
  const Step steps[] = {{2000, 0}, {4500, 1}, {9500, 1}, {100, 0}, {5000, 1}};
  for (const Step& s : steps) {
    position(s.ms);
    EXPECT_EQ(page.currentSentenceIndex(), s.index) << s.ms;
    EXPECT_EQ(page.positionMs(), s.ms);
  }
  // Only changes scroll: 1, 0, 1 (the player's first position, 0, already showed the first).
  EXPECT_EQ(scrolls.count(), 3);
  EXPECT_EQ(scrolls.last().at(0).toInt(), 1);
}

// The engine reports the time unevenly while playing; the bar moves on
// between reports (and stands still when paused), while the page's own
// position stays the one reported.
TEST_F(PlayerPageTest, TheBarMovesOnBetweenReportsOnlyWhilePlaying) {
  auto& page = openLoaded(_middle->id);
  // The bar moves between reports only in the playing state, so this has to come before the wait.
  _player->emitState(true, ProcessingState::ready);
  position(1000);
  QSignalSpy moves(&page, &PlayerPageState::positionChanged);
  spin(200);
  EXPECT_GE(moves.count(), 3);
  EXPECT_GT(page.sliderValue(), 1000);
  // The bar may run ahead of the last report by a fixed amount at most, so a silent engine cannot
  // let it drift away.
  EXPECT_LE(page.sliderValue(), 1000 + ProgressClock::kMostAheadMs);
  EXPECT_EQ(page.positionMs(), 1000);
  // The highlight goes by the reported position, not by the bar's estimate.
  EXPECT_EQ(page.currentSentenceIndex(), 0);

  _player->emitState(false, ProcessingState::ready);
  position(1050);
  EXPECT_EQ(page.sliderValue(), 1050);
  // Drops the moves caused by the pause and its last report, leaving those made while standing
  // still.
  moves.clear();
  spin(150);
  EXPECT_EQ(moves.count(), 0);
  EXPECT_EQ(page.sliderValue(), 1050);
}

TEST_F(PlayerPageTest, PositionsAreTruncatedToWholeMilliseconds) {
  auto& page = openLoaded(_middle->id);
  // One microsecond short of 4 s. Rounding would give 4000, the sentence's end; cutting keeps
  // 3999.
  _player->emitPosition(Micros(3'999'999));
  EXPECT_EQ(page.positionMs(), 3999);
  EXPECT_EQ(page.currentSentenceIndex(), 0);
}

TEST_F(PlayerPageTest, AJumpToTheEndNearTheFilesEndStillHighlightsTheLastSentence) {
  // The engine's position may jump to the end of the file before the last
  // sentence was ever reported: the highlight lands on the last one.
  auto& page = openLoaded(_middle->id);
  position(3500);
  // Past the last end at 9000, with no position between 5000 and 9000 ever reported.
  position(12'000);
  EXPECT_EQ(page.currentSentenceIndex(), 1);
  position(3500);
  position(9000);  // exactly the last end
  EXPECT_EQ(page.currentSentenceIndex(), 1);
}

TEST_F(PlayerPageTest, ALoopedFileStartingOverJumpsToTheTopWithoutSearching) {
  auto looped = addLocalFile(QStringLiteral("loop.mp3"));
  // The first sentence is so short that 200 ms already falls in the second one, which tells a jump
  // to the top from a search.
  addTimed(looped->id, "l0", 0, 100);
  addTimed(looped->id, "l1", 150, 4000);
  addTimed(looped->id, "l2", 5000, 70'000);
  storage().saveLoopModeForFolder(_folder->id, LoopMode::one);
  auto& page = openLoaded(looped->id);
  QSignalSpy tops(&page, &PlayerPageState::scrollToTopRequested);
  position(60'000);
  EXPECT_EQ(page.currentSentenceIndex(), 2);
  // Falling from 60,000 to 200 while one file loops is taken as a new start, so the top is shown
  // whatever the position matches.
  position(200);  // the search alone would give l1
  EXPECT_EQ(page.currentSentenceIndex(), 0);
  EXPECT_EQ(tops.count(), 1);
  position(300);
  EXPECT_EQ(page.currentSentenceIndex(), 1);  // the next event searches again

  // In another mode the same jump is a plain search.
  page.cycleLoopMode();  // one -> off
  position(60'000);
  position(200);
  EXPECT_EQ(page.currentSentenceIndex(), 1);
}

// ----- completion -----

TEST_F(PlayerPageTest, CompletionInLoopOneRestartsAndIgnoresLatePositionsUntilTheRestart) {
  storage().saveLoopModeForFolder(_folder->id, LoopMode::one);
  auto& page = openLoaded(_middle->id);
  position(8000);
  ASSERT_EQ(page.currentSentenceIndex(), 1);
  // Cleared so that the restart's seek is the only one recorded.
  _player->seeks.clear();
  const int plays = _player->playCalls;
  _player->emitState(false, ProcessingState::completed);
  spin(20);
  EXPECT_EQ(page.currentSentenceIndex(), 0);
  // While this holds, positions do not move the highlight; otherwise a late 8900 would send it
  // back to the last sentence.
  EXPECT_TRUE(page.waitsForRestart());
  ASSERT_EQ(_player->seeks.size(), 1u);
  EXPECT_EQ(_player->seeks[0].first, Micros(0));
  EXPECT_EQ(_player->playCalls, plays + 1);
  position(8900);  // a late event of the old run
  EXPECT_EQ(page.currentSentenceIndex(), 0);
  // The limit is strict: 1000 ms is not yet taken as the restart, while 999 below is.
  position(1000);
  EXPECT_EQ(page.currentSentenceIndex(), 0);
  EXPECT_TRUE(page.waitsForRestart());
  position(999);
  EXPECT_FALSE(page.waitsForRestart());
  position(6000);
  EXPECT_EQ(page.currentSentenceIndex(), 1);
}

TEST_F(PlayerPageTest, CompletionFollowsTheLoopMode) {
  // One row says which file ends in which loop mode and what the page must then ask of the player.
  struct Case {
    LoopMode mode;
    bool onLastFile;
    int nextCalls;
    bool rewindsAndPauses;
  };
  // In the middle of the playlist both modes step on. At its end, off rewinds and pauses, while
  // all gets no request from the page.
  const Case cases[] = {
      {LoopMode::off, false, 1, false},
      {LoopMode::off, true, 0, true},
      {LoopMode::all, false, 1, false},
      {LoopMode::all, true, 0, false},
  };
  for (const Case& c : cases) {
    storage().saveLoopModeForFolder(_folder->id, c.mode);
    openLoaded(c.onLastFile ? _last->id : _middle->id);
    // The player is shared by all rounds, so what loading and earlier rounds recorded is dropped
    // before the end is sent.
    _player->nextCalls = 0;
    _player->seeks.clear();
    const int pauses = _player->pauseCalls;
    _player->emitState(false, ProcessingState::completed);
    spin(20);
    const std::string label = std::to_string(static_cast<int>(c.mode)) + (c.onLastFile ? " last" : " middle");
    EXPECT_EQ(_player->nextCalls, c.nextCalls) << label;
    if (c.rewindsAndPauses) {
      ASSERT_EQ(_player->seeks.size(), 1u) << label;
      // The seek names entry 0 as well as time 0: the playlist goes back to its first file, not to
      // the start of the last one.
      EXPECT_EQ(_player->seeks[0], std::make_pair(Micros(0), std::optional<int>(0))) << label;
      EXPECT_EQ(_player->pauseCalls, pauses + 1) << label;
    } else {
      EXPECT_TRUE(_player->seeks.empty()) << label;
    }
    // Leaves the completed state, so the next round opens on a playing player and its end is a
    // real change.
    _player->emitState(true, ProcessingState::ready);
  }
}

TEST_F(PlayerPageTest, AnOldCompletedStateIsNotTakenForANewEnd) {
  _player->emitState(false, ProcessingState::completed);  // before the screen opened
  openLoaded(_middle->id);
  spin(20);
  EXPECT_EQ(_player->nextCalls, 0);
}

TEST_F(PlayerPageTest, APlaylistStepToAnotherFileSwitchesTheScreen) {
  auto& page = openLoaded(_first->id);
  QSignalSpy tops(&page, &PlayerPageState::scrollToTopRequested);
  // Here the player leads: it reports the new entry and the page takes over that file's title,
  // sentences and highlight.
  _player->emitIndex(1);
  EXPECT_EQ(page.fileIndex(), 1);
  EXPECT_EQ(page.title(), "b.mp3");
  EXPECT_EQ(page.sentences().size(), 2u);
  EXPECT_EQ(page.currentSentenceIndex(), 0);
  EXPECT_EQ(tops.count(), 1);
  _player->emitIndex(2);
  // The third file has no sentences, so no index is valid and the highlight is -1.
  EXPECT_EQ(page.currentSentenceIndex(), -1);
  // A report without an index is ignored, and the page keeps the file it shows.
  _player->emitIndex(std::nullopt);
  EXPECT_EQ(page.fileIndex(), 2);
}

// ----- controls -----

TEST_F(PlayerPageTest, RelativeSeeksStopAtBothEnds) {
  auto& page = openLoaded(_first->id);  // 90 s
  position(4000);
  // 4 s minus 10 s would be negative and becomes 0. Likewise 85 s plus 10 s stops at the file's 90
  // s, and 30 s plus 10 s passes unchanged as 40 s.
  await(page.seekRelativeFlow(-10'000));
  EXPECT_EQ(_player->seeks.back().first, Micros(0));
  position(85'000);
  await(page.seekRelativeFlow(10'000));
  EXPECT_EQ(_player->seeks.back().first, Micros(90'000'000));
  position(30'000);
  await(page.seekRelativeFlow(10'000));
  EXPECT_EQ(_player->seeks.back().first, Micros(40'000'000));
}

TEST_F(PlayerPageTest, FileStepsOnlyWhereThereIsAFileToGoTo) {
  auto& first = openLoaded(_first->id);
  await(first.previousFileFlow());
  EXPECT_EQ(_player->previousCalls, 0);
  // The fake player counts the step without changing its entry, so the page stays on the first
  // file.
  await(first.nextFileFlow());
  EXPECT_EQ(_player->nextCalls, 1);
  auto& last = openLoaded(_last->id);
  EXPECT_FALSE(last.canNextFile());
  await(last.nextFileFlow());
  // Still the one step made from the first file; on the last file the request does not reach the
  // player.
  EXPECT_EQ(_player->nextCalls, 1);
  await(last.previousFileFlow());
  EXPECT_EQ(_player->previousCalls, 1);
}

TEST_F(PlayerPageTest, TappingACardSeeksToItsStartAndPlays) {
  auto& page = openLoaded(_middle->id);
  // Paused first, so that the tap has to start playback as well as seek.
  await(_audioService->pause());
  const int plays = _player->playCalls;
  await(page.playFromSentenceFlow(1));
  EXPECT_EQ(_player->seeks.back().first, Micros(5'000'000));
  EXPECT_EQ(_player->playCalls, plays + 1);
  await(page.playFromSentenceFlow(0));  // already playing: no second play request
  EXPECT_EQ(_player->playCalls, plays + 1);
}

TEST_F(PlayerPageTest, KeysPlayPauseStepAndReplaySentences) {
  auto& page = openLoaded(_middle->id);
  position(2000);
  ASSERT_TRUE(_audioService->isPlaying());
  // True means the page used the key. The work runs later, hence the spin before each check.
  EXPECT_TRUE(page.handleKey(Qt::Key_Space));
  spin(10);
  EXPECT_FALSE(_audioService->isPlaying());
  EXPECT_TRUE(page.handleKey(Qt::Key_Space));
  spin(10);
  EXPECT_TRUE(_audioService->isPlaying());

  EXPECT_TRUE(page.handleKey(Qt::Key_Right));
  spin(10);
  EXPECT_EQ(_player->seeks.back().first, Micros(5'000'000));
  EXPECT_TRUE(page.handleKey(Qt::Key_Right));  // no position event yet: the same sentence
  spin(10);
  EXPECT_EQ(_player->seeks.back().first, Micros(5'000'000));
  // Moves the current sentence to the second, which is what the next key steps back from.
  position(6000);
  EXPECT_TRUE(page.handleKey(Qt::Key_Left));
  spin(10);
  EXPECT_EQ(_player->seeks.back().first, Micros(0));
  EXPECT_TRUE(page.handleKey(Qt::Key_R));
  spin(10);
  EXPECT_EQ(_player->seeks.back().first, Micros(5'000'000));  // the sentence being heard

  const auto seeks = _player->seeks.size();
  // A key without a meaning here is handed back unused and causes no seek.
  EXPECT_FALSE(page.handleKey(Qt::Key_A));
  spin(10);
  EXPECT_EQ(_player->seeks.size(), seeks);
}

TEST_F(PlayerPageTest, LoopModeCyclesIsStoredPerFolderAndAnnounced) {
  auto& page = openLoaded(_first->id);
  // The folder has no stored mode, so the cycle begins at off and three steps lead back to it.
  const QStringList expected = {"已切换到全部重复模式", "已切换到单曲循环模式", "已切换到顺序播放模式"};
  const LoopMode modes[] = {LoopMode::all, LoopMode::one, LoopMode::off};
  for (int i = 0; i < 3; ++i) {
    page.cycleLoopMode();
    spin(10);
    EXPECT_EQ(_player->loopMode(), modes[i]);
    EXPECT_EQ(storage().getLoopModeForFolder(_folder->id), modes[i]);
    EXPECT_EQ(_host.snackBars.back().first, expected[i]);
    EXPECT_EQ(_host.snackBars.back().second, std::chrono::milliseconds(1000));
  }
  auto other = addFolder(QStringLiteral("别的"));
  EXPECT_EQ(storage().getLoopModeForFolder(other->id), LoopMode::off);
}

TEST_F(PlayerPageTest, SpeedDialogOffersSixSpeedsAndAppliesTheChoice) {
  auto& page = openLoaded(_first->id);
  // Holds one answer only, so the second dialog below ends without a choice and the speed has to
  // stay.
  _host.dialogAnswers = {1.5};
  await(page.speedDialogFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "SpeedDialog");
  QStringList texts;
  for (const QVariant& c : _host.dialogs[0].arguments.value("choices").toList()) texts << c.toMap().value("text").toString();
  EXPECT_EQ(texts, (QStringList{"0.5x", "0.75x", "1.0x", "1.25x", "1.5x", "2.0x"}));
  EXPECT_DOUBLE_EQ(_host.dialogs[0].arguments.value("speed").toDouble(), 1.0);
  EXPECT_EQ(page.speedText(), "1.5x");
  EXPECT_DOUBLE_EQ(_player->speed(), 1.5);
  await(page.speedDialogFlow());  // dismissed
  EXPECT_EQ(page.speedText(), "1.5x");
}

TEST_F(PlayerPageTest, TextSizeStaysWithinItsLimits) {
  // Text size needs no loaded file, so the page is made without loading.
  auto& page = makePage(_first->id);
  EXPECT_EQ(page.englishFontSize(), 22);
  EXPECT_EQ(page.chineseFontSize(), 16);
  // The offset may grow by 8 from the start: 22 plus 8 gives the 30 checked below, and a ninth
  // step changes nothing.
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(page.canGrowText()) << i;
    page.growText();
  }
  EXPECT_EQ(page.fontOffset(), 8);
  EXPECT_FALSE(page.canGrowText());
  page.growText();
  EXPECT_EQ(page.englishFontSize(), 30);
  // Twenty steps down from 8 would reach -12, but the offset stops at -4, which puts the Chinese
  // text at 16 minus 4, or 12.
  for (int i = 0; i < 20; ++i) page.shrinkText();
  EXPECT_EQ(page.fontOffset(), -4);
  EXPECT_FALSE(page.canShrinkText());
  EXPECT_EQ(page.chineseFontSize(), 12);
}

TEST(PlayerPageTexts, TimesSpeedsAndTheProgressBar) {
  // Seconds are cut, not rounded, so 59,999 ms reads 0:59. Minutes run on past the hour as 75:00,
  // and a negative time shows as 0:00.
  const std::pair<std::int64_t, const char*> times[] = {
      {0, "0:00"}, {5000, "0:05"}, {59'999, "0:59"}, {754'000, "12:34"}, {75 * 60'000, "75:00"}, {-20, "0:00"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(PlayerPageState::formatTime(ms), text) << ms;
  EXPECT_EQ(PlayerPageState::formatSpeed(1.0), "1.0x");
  EXPECT_EQ(PlayerPageState::formatSpeed(0.75), "0.75x");
  EXPECT_EQ(PlayerPageState::formatSpeed(2.0), "2.0x");
  // A page with no file and no services must still answer with plain defaults.
  PlayerPageState page;
  EXPECT_EQ(page.title(), "播放");
  EXPECT_EQ(page.sliderValue(), 0);
  EXPECT_EQ(page.sliderMaximum(), 0);
}

TEST_F(PlayerPageTest, TheSliderIsClampedToTheTotal) {
  auto& page = openLoaded(_middle->id);  // the player reports 90 s
  // Beyond the total, the bar stops at its maximum of 90,000 while the text still tells the
  // reported time: 95 s reads 1:35.
  position(95'000);
  EXPECT_EQ(page.sliderValue(), 90'000);
  EXPECT_EQ(page.positionText(), "1:35");
  position(3000);
  EXPECT_EQ(page.sliderValue(), 3000);
}

}  // namespace
}  // namespace sonavi
