// Listening time: what counts as real playback between two looks at the
// player, and the provider adding it to today's figure as the player plays.
#include <QDate>
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "providers/audio_provider.h"
#include "providers/listening_tally.h"
#include "services/audio/audio_service.h"
#include "services/storage/listening_records.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"

namespace sonavi::test {
namespace {

using Look = ListeningTally::Look;

// Looks are compared in pairs. Time counts if the player was playing at the first look: the audio
// covered divided by the speed, but no more than the wall time between them. A position that jumps
// back, or a new file, counts the wall time as long as it still plays.
TEST(ListeningTallyTest, CountsPlaybackNotSeeksPausesOrGaps) {
  struct Case {
    const char* name;
    Look before;
    Look after;
    // Milliseconds the second look must add.
    std::int64_t heard;
  };
  // A look reads: playing, entry index, position in ms, speed, wall clock in ms. At half speed 500
  // ms of audio over 0.5 gives 1000 ms heard; at double speed 2000 over 2.0 gives 1000 as well.
  const std::vector<Case> cases = {
      {"a second of playing", {true, 0, 10'000, 1.0, 0}, {true, 0, 11'000, 1.0, 1'000}, 1'000},
      {"a little less audio than time (a stall)", {true, 0, 10'000, 1.0, 0}, {true, 0, 10'600, 1.0, 1'000}, 600},
      {"a seek forward counts the time that passed", {true, 0, 10'000, 1.0, 0}, {true, 0, 70'000, 1.0, 1'000}, 1'000},
      {"a jump back while playing on (a loop) counts the time, not the jump", {true, 0, 10'000, 1.0, 0},
       {true, 0, 2'000, 1.0, 1'000}, 1'000},
      {"a jump back, then paused", {true, 0, 10'000, 1.0, 0}, {false, 0, 2'000, 1.0, 1'000}, 0},
      {"a stalled player", {true, 0, 10'000, 1.0, 0}, {true, 0, 10'000, 1.0, 1'000}, 0},
      {"paused at the start of the interval", {false, 0, 10'000, 1.0, 0}, {true, 0, 11'000, 1.0, 1'000}, 0},
      {"paused at its end: it played until then", {true, 0, 10'000, 1.0, 0}, {false, 0, 10'700, 1.0, 700}, 700},
      {"half speed: one second of audio is two heard", {true, 0, 10'000, 0.5, 0}, {true, 0, 10'500, 0.5, 1'000}, 1'000},
      {"double speed: wall time, not audio time", {true, 0, 10'000, 2.0, 0}, {true, 0, 12'000, 2.0, 1'000}, 1'000},
      {"the next file began", {true, 0, 59'800, 1.0, 0}, {true, 1, 700, 1.0, 1'000}, 1'000},
      {"a suspended machine counts a bounded gap", {true, 0, 0, 1.0, 0}, {true, 0, 3'600'000, 1.0, 3'600'000},
       ListeningTally::kMaxInterval},
      {"the clock went back", {true, 0, 10'000, 1.0, 5'000}, {true, 0, 11'000, 1.0, 4'000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tally per case, so no look from the case before can serve as its starting point.
    ListeningTally tally;
    EXPECT_EQ(tally.take(c.before), 0) << "a first look counts nothing";
    EXPECT_EQ(tally.take(c.after), c.heard);
  }
}

TEST(ListeningTallyTest, ResetForgetsThePreviousLook) {
  ListeningTally tally;
  tally.take({true, 0, 0, 1.0, 0});
  tally.reset();
  // After the reset this look has nothing to be compared with and counts 0, although a second of
  // playing lies behind it; the next one counts again.
  EXPECT_EQ(tally.take({true, 0, 1'000, 1.0, 1'000}), 0);
  EXPECT_EQ(tally.take({true, 0, 2'000, 1.0, 2'000}), 1'000);
}

// Checks the whole way from player events through the provider's tracking timer to the stored
// figure for the day.
class ListeningProviderTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    auto player = std::make_unique<FakeAudioPlayer>();
    fake = player.get();
    audio = std::make_unique<AudioService>(std::move(player));
    provider = std::make_unique<AudioProvider>(*audio);
    auto f = std::make_shared<AudioFile>();
    f->id = QStringLiteral("a");
    f->folderId = QStringLiteral("F");
    f->filePath = QStringLiteral("/music/a.mp3");
    f->fileName = QStringLiteral("a.mp3");
    f->createdAt = clock.now();
    storage().addAudioFile(f);
    files = {f};
  }
  void TearDown() override {
    provider.reset();
    StoreTest::TearDown();
  }
  // Reads the stored total for the local calendar day, so it covers the writing as well as the
  // counting.
  std::int64_t today() const {
    const DateTime d = AppDateUtils::todayLocal();
    return StorageService::instance().listening().millisOn(QDate(d.year(), d.month(), d.day()));
  }
  // One tick of the tracking timer, after the player moved on by `audioMs` in `wallMs`.
  void tick(std::int64_t audioMs, std::int64_t wallMs) {
    // Position and clock must both be moved before the wait, because the timer takes its look
    // during it.
    position += audioMs;
    clock.set(clock.now().addMicros(wallMs * 1000));
    fake->emitPosition(Micros(position * 1000));
    // Real time, there to let one tick fire. What is counted comes from the fixed clock, so the
    // extra 100 ms do not show up in the figure.
    spin(1100);
  }

  FixedClock clock{DateTime::utc(2024, 5, 6, 7, 8, 9)};
  FakeAudioPlayer* fake = nullptr;
  std::unique_ptr<AudioService> audio;
  std::unique_ptr<AudioProvider> provider;
  std::vector<std::shared_ptr<AudioFile>> files;
  std::int64_t position = 0;
};

TEST_F(ListeningProviderTest, PlayingAddsItsTimeToTodayAndSeeksAndPausesDoNot) {
  await(audio->setAudioSource(QStringLiteral("/music/a.mp3"), QStringLiteral("a"), std::nullopt, std::nullopt));
  await(audio->resume());
  provider->startPlaybackTracking(QStringLiteral("F"), files, 0);
  spin(0);
  int changes = 0;
  QObject::connect(provider.get(), &AudioProvider::listeningChanged, [&] { ++changes; });

  tick(1'000, 1'000);
  EXPECT_EQ(today(), 1'000);
  // 30,000 ms of audio in 1,000 ms of clock time is capped at the clock time, so the total grows
  // by 1,000.
  tick(30'000, 1'000);  // the learner jumped ahead half a minute
  EXPECT_EQ(today(), 2'000);
  tick(-20'000, 1'000);  // and back, playing on: the second counts, the jump does not
  EXPECT_EQ(today(), 3'000);
  tick(0, 1'000);  // stalled
  EXPECT_EQ(today(), 3'000);
  // Moved by hand and without a wait, so no tick runs in between and the 400 ms can only be
  // counted by the pause: 3,000 + 400 = 3,400.
  position += 400;
  clock.set(clock.now().addMicros(400'000));
  fake->emitPosition(Micros(position * 1000));
  await(audio->pause());
  EXPECT_EQ(today(), 3'400) << "the pause counts what played since the last tick";
  // Paused: time passes, a seek moves the place; nothing is heard.
  clock.advanceSeconds(60);
  position += 5'000;
  fake->emitPosition(Micros(position * 1000));
  spin(1100);
  EXPECT_EQ(today(), 3'400);
  // Three ticks that added time plus the pause make four; the stalled tick added nothing.
  EXPECT_GE(changes, 4);
}

}  // namespace
}  // namespace sonavi::test
