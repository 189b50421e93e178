// The engine's main paths: loading, duration, playlists, clips, loop, speed,
// several players.
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

#include "mpv_engine_fixture.h"
#include "providers/audio_provider.h"
#include "services/audio/audio_duration_probe.h"
#include "services/audio/audio_service.h"
#include "support/store_fixture.h"

namespace sonavi::test {
namespace {

using namespace std::chrono_literals;

// Gives these tests their own suite name; the fixture makes the sound files once for the suite and
// the tests share them, so no test may alter them.
class MpvEngineTest : public MpvEngineFixture {};

// ----- duration -----

TEST_F(MpvEngineTest, DurationProbeGivesWholeSecondsRoundedDown) {
  // The fraction is dropped, not rounded: 0.5 s gives 0 and speech of about 2.3 s gives 2.
  const std::vector<std::pair<QString, std::int64_t>> cases = {
      {files().tone2, 2}, {files().tone1, 1}, {files().tone05, 0}, {files().speech, 2}, {files().speechMp3, 2}};
  for (const auto& [file, seconds] : cases) {
    EXPECT_EQ(await(probeAudioDurationSeconds(file)), seconds) << file.toStdString();
  }
}

TEST_F(MpvEngineTest, DurationProbeFailsOnWhatCannotBeLoaded) {
  // A missing file, an empty one, one that holds no audio and an empty path all have to end in the
  // same exception type.
  for (const auto& file : {files().missing, files().empty, files().text, QString()}) {
    EXPECT_THROW(await(probeAudioDurationSeconds(file)), AudioPlayerError) << file.toStdString();
  }
}

TEST_F(MpvEngineTest, BadSourcesAreLoggedAndTheNextGoodOnePlays) {
  AudioService audio(silentPlayer());
  LogCapture log;
  for (const auto& file : {files().missing, files().empty, files().text}) {
    // Unlike the probe above, the service does not throw for a bad source: it returns no duration
    // and logs one line per failure, three in all.
    EXPECT_FALSE(await(audio.setAudioSource(file, QStringLiteral("x"))).has_value()) << file.toStdString();
  }
  EXPECT_EQ(log.lines().filter(QStringLiteral("setAudioSource 失败: ")).size(), 3) << log.lines().join('\n').toStdString();

  const auto d = await(audio.setAudioSource(files().speechMp3, QStringLiteral("speech, \"mp3\"")));
  ASSERT_TRUE(d.has_value());
  // sox reports 2.38 s; mpv's estimate for this encoder-padded mp3 is a little longer
  EXPECT_NEAR(static_cast<double>(d->count()), 2.45e6, 0.15e6);
  await(audio.resume());
  // resume completes once playback runs, well before the end
  EXPECT_TRUE(audio.isPlaying());
  EXPECT_EQ(audio.player().playerState().processingState, ProcessingState::ready);
  const Micros at = audio.position();
  EXPECT_LT(at, 1s);
  // A ready state alone would not prove that sound is running, so the position has to move on by
  // 200 ms.
  EXPECT_TRUE(spinUntil([&] { return audio.position() > at + 200ms; }, 2000)) << "position advances";
}

// ----- playlist, tracking -----

TEST_F(MpvEngineTest, PlaylistSkipsABadEntrySavesAtEachEntryAndCompletesAtTheEnd) {
  AudioService audio(silentPlayer());
  AudioProvider provider(audio);
  // The bad file keeps its slot so that the indexes agree with the playlist: the player's index 2
  // must find the file "three" here.
  std::vector<std::shared_ptr<AudioFile>> tracked = {folderFile("one", files().tone1), folderFile("bad", files().text),
                                                     folderFile("three", files().tone05)};
  std::vector<std::optional<int>> indexes;
  auto indexSub = audio.currentIndexStream().listen([&](const std::optional<int>& i) { indexes.push_back(i); });
  // what was stored at the moment the entry changed
  QString storedAtIndexTwo;
  QObject::connect(&provider, &AudioProvider::playbackStateChanged, [&] {
    // Keeps the first save seen while entry 2 is current; later saves of that entry leave it
    // alone.
    if (audio.currentIndex() == 2 && storedAtIndexTwo.isEmpty()) {
      if (auto s = storage().getPlaybackState(QStringLiteral("F"))) storedAtIndexTwo = s->audioFileId;
    }
  });

  await(audio.setPlaylistSource({files().tone1, files().text, files().tone05}, {"one", "bad", "three"},
                                         std::nullopt, std::nullopt, 0));
  await(audio.resume());
  provider.startPlaybackTracking(QStringLiteral("F"), tracked, 0);
  // The good entries last 1.0 s and 0.5 s in real time, so the limit of 5 s leaves room for engine
  // start and for skipping the bad file.
  ASSERT_TRUE(waitForState(audio.player(), ProcessingState::completed, 5000));

  EXPECT_EQ(indexes.back(), 2);
  EXPECT_EQ(std::count(indexes.begin(), indexes.end(), std::optional<int>(1)), 0) << "the bad entry never counts as current";
  EXPECT_EQ(storedAtIndexTwo, QStringLiteral("three")) << "saved at once when the entry changed";
  EXPECT_FALSE(provider.isTracking()) << "completion ends tracking";
  auto last = storage().getPlaybackState(QStringLiteral("F"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->audioFileId, QStringLiteral("three"));
  // The tracked records carry no duration, so the 500 ms come from the engine.
  EXPECT_NEAR(static_cast<double>(last->duration), 500, 5);
  // At least 400 of 500 ms shows that the last save was made near the end of the entry and not
  // when it began.
  EXPECT_GE(last->position, 400);
}

TEST_F(MpvEngineTest, SeekInsideAnotherEntryIsExact) {
  AudioService audio(silentPlayer());
  await(audio.setPlaylistSource({files().tone1, files().speech}, {"a", "b"}, std::nullopt, std::nullopt, 0));
  // The target lies in an entry that is not current, so the player has to switch files first. The
  // await may return only once the new place holds, since index, duration and position are read
  // right after it.
  await(audio.player().seek(Micros(1'234'567), 1));
  EXPECT_EQ(audio.currentIndex(), 1);
  ASSERT_TRUE(audio.duration());
  // The first file lasts 1 s, so more than 2 s proves that the duration already belongs to the
  // speech file.
  EXPECT_GT(*audio.duration(), 2s);
  // The tolerance is 1000 microseconds, so landing on a nearby frame of compressed audio or at the
  // file's start would fail.
  EXPECT_NEAR(static_cast<double>(audio.position().count()), 1'234'567.0, 1000.0);
  std::printf("[ measured ] seek target 1234.567 ms, landed at %.3f ms\n", audio.position().count() / 1000.0);
  // playback goes on from there
  QElapsedTimer wall;
  wall.start();
  await(audio.resume());
  spin(300);
  // Started at the seek target, the position should have moved on by the measured wall time, about
  // 1535 ms after the 300 ms wait. The 120 ms tolerance takes in the start of playback, because
  // the clock runs from before resume.
  const double expectedMs = 1234.567 + static_cast<double>(wall.elapsed());
  EXPECT_NEAR(audio.position().count() / 1000.0, expectedMs, 120.0);
  await(audio.pause());
  // and back within the first entry
  await(audio.player().seek(Micros(250'000), 0));
  EXPECT_EQ(audio.currentIndex(), 0);
  EXPECT_NEAR(static_cast<double>(audio.position().count()), 250'000.0, 1000.0);
  EXPECT_FALSE(audio.isPlaying()) << "seeking does not start playback";
}

// ----- clip, loop, speed -----

TEST_F(MpvEngineTest, ClipEndsWithinFiftyMillisecondsAndCompletes) {
  AudioService audio(silentPlayer());
  // Covers plain wav and mp3, since finding an exact place differs between the two.
  for (const auto& file : {files().tone2, files().speechMp3}) {
    ASSERT_TRUE(await(audio.setAudioSource(file, QStringLiteral("clip"))));
    // Returns the clip's length, 900 - 300 = 600 ms, and moves to its start. Positions stay
    // relative to the whole file, so the clip runs from 300 to 900 and not from 0 to 600.
    const auto length = await(audio.player().setClip(Micros(300'000), Micros(900'000)));
    EXPECT_EQ(length, Micros(600'000));
    EXPECT_NEAR(static_cast<double>(audio.position().count()), 300'000.0, 1000.0);
    QElapsedTimer wall;
    wall.start();
    await(audio.resume());
    ASSERT_TRUE(waitForState(audio.player(), ProcessingState::completed, 3000));
    const double wallMs = static_cast<double>(wall.elapsed());
    const double endMs = audio.position().count() / 1000.0;
    std::printf("[ measured ] %s: clip 300-900 ms ended at position %.3f ms, %.0f ms of wall time for 600 ms\n",
                QFileInfo(file).fileName().toUtf8().constData(), endMs, wallMs);
    EXPECT_NEAR(endMs, 900.0, 50.0);
    EXPECT_FALSE(audio.isPlaying());
    // playing again after the end restarts the clip
    await(audio.resume());
    // The player stood at about 900 ms, so a position below 500 means it went back to the clip's
    // start at 300.
    EXPECT_LT(audio.position(), 500ms);
    await(audio.pause());
  }
}

TEST_F(MpvEngineTest, LoopOneRestartsTheFileInsteadOfCompleting) {
  AudioService audio(silentPlayer());
  await(audio.setAudioSource(files().tone1, QStringLiteral("loop")));
  await(audio.player().setLoopMode(LoopMode::one));
  bool completed = false;
  Micros last{0};
  Micros highest{0};
  bool restarted = false;
  // Remembers a completed state once seen, so even a brief one between two rounds makes the test
  // fail.
  auto stateSub = audio.playerStateStream().listen(
      [&](const PlayerState& s) { completed = completed || s.processingState == ProcessingState::completed; });
  auto posSub = audio.positionStream().listen([&](const Micros& p) {
    EXPECT_GE(p, Micros{0});
    // The 300 ms margin keeps small backward corrections of the position from counting as a
    // restart; the real jump is close to the whole second.
    if (p + 300ms < last) restarted = true;  // jumped back to the start
    last = p;
    highest = std::max(highest, p);
  });
  await(audio.resume());
  EXPECT_TRUE(spinUntil([&] { return restarted; }, 3000));
  // Shows that the jump back came from well inside the file and not from a restart just after the
  // beginning.
  EXPECT_GT(highest, 500ms);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(audio.isPlaying());
}

// The engine starts with the first load: what was set on the player before
// holds from then on, and a pause before anything is loaded is no error.
TEST_F(MpvEngineTest, ModesSetBeforeTheFirstLoadHoldOnceTheEngineStarts) {
  AudioService audio(silentPlayer());
  await(audio.player().setLoopMode(LoopMode::one));
  await(audio.player().pause());
  EXPECT_THROW(await(audio.player().play()), AudioPlayerError) << "nothing loaded";
  // Both calls fail because the list is empty, and neither failure may keep the load below from
  // working.
  EXPECT_THROW(await(audio.player().seek(Micros{0}, 1)), AudioPlayerError) << "an empty list has no entry 1";
  await(audio.setAudioSource(files().tone1, QStringLiteral("early loop")));
  Micros last{0};
  bool restarted = false;
  auto posSub = audio.positionStream().listen([&](const Micros& p) {
    if (p + 300ms < last) restarted = true;
    last = p;
  });
  await(audio.resume());
  EXPECT_TRUE(spinUntil([&] { return restarted; }, 3000)) << "the loop mode set before the load holds";
  EXPECT_TRUE(audio.isPlaying());
}

TEST_F(MpvEngineTest, SpeedChangesHowLongTheFileTakes) {
  AudioService audio(silentPlayer());
  // Loads the file again for each run, because the last one left it at its end. The time runs from
  // just before resume until the completed state, so loading is not measured.
  auto timeAt = [&](double speed) {
    await(audio.setAudioSource(files().tone1, QStringLiteral("speed")));
    await(audio.player().setSpeed(speed));
    QElapsedTimer wall;
    wall.start();
    await(audio.resume());
    EXPECT_TRUE(waitForState(audio.player(), ProcessingState::completed, 5000));
    return static_cast<double>(wall.elapsed());
  };
  const double fast = timeAt(2.0);
  const double slow = timeAt(0.5);
  std::printf("[ measured ] 1.0 s file: %.0f ms at 2.0x, %.0f ms at 0.5x\n", fast, slow);
  // Ideal: 500 ms and 2000 ms. With the silent output mpv ends a slowed
  // file a little early (the tempo filter's tail), so the bounds are loose.
  EXPECT_LT(fast, 800.0);
  EXPECT_GT(slow, 1200.0);
  // The two limits above would still allow a ratio of 1200 / 800 = 1.5, so this asks for more; the
  // ideal is 4.
  EXPECT_GT(slow / fast, 2.0);
  EXPECT_EQ(audio.player().speed(), 0.5) << "speed survives a new source";
}

// ----- several players -----

TEST_F(MpvEngineTest, SeveralPlayersAtOnceAndOneReleasedWhenItCompletes) {
  AudioService shared(silentPlayer());
  await(shared.setAudioSource(files().tone2, QStringLiteral("long")));
  // Starts the 2 s tone first, so that it is still running when the 0.5 s word below has finished.
  await(shared.resume());

  // a pronunciation player, released from its own "completed" event
  auto word = silentPlayer();
  AudioPlayer* wordPlayer = word.get();
  ASSERT_TRUE(await(wordPlayer->setAudioSource(AudioSourceItem{files().tone05, {}})));
  Subscription done = wordPlayer->playerStateStream().listen([&](const PlayerState& s) {
    // Destroys the player while it is delivering this very event, so the player and its stream
    // must not touch their own members after the listener returns. From here on `wordPlayer`
    // dangles and must not be used.
    if (s.processingState == ProcessingState::completed) word.reset();
  });
  await(wordPlayer->play());
  EXPECT_TRUE(spinUntil([&] { return !word; }, 3000));
  // The subscription outlives the player it listened to, so cancelling has to work when the stream
  // is already gone.
  done.cancel();
  EXPECT_TRUE(shared.isPlaying());
  const Micros at = shared.position();
  // Still reporting that it plays is not enough: the shared player's position must go on moving
  // after the other one was released.
  EXPECT_TRUE(spinUntil([&] { return shared.position() > at + 100ms; }, 2000));
}

}  // namespace
}  // namespace sonavi::test
