// Playlist entries that cannot be loaded, on the real engine: a failure
// during playback ends like the entry's end, a failure of the chosen entry
// plays nothing else.
#include <gtest/gtest.h>

#include <algorithm>

#include "mpv_engine_fixture.h"
#include "providers/audio_provider.h"
#include "services/audio/audio_service.h"

namespace sonavi::test {
namespace {

using namespace std::chrono_literals;

// Puts an entry that cannot be loaded into playlists on the real engine and checks where playback
// stops, what the streams report and what is stored. Each test runs once for every kind of bad
// path in the table. How the entry is reached decides the outcome: playing on into a bad last
// entry completes the list on the file before it, while choosing or skipping to one leaves the
// player idle with an error. Recorders keep the streamed values, so even a briefly current index
// shows up, and fixed waits give the engine time to move on.
struct BadEntry {
  const char* name;
  // A member pointer and not a path, because the table is built before the suite setup has created
  // the files.
  QString Media::*path;  // null: the empty path of a file never downloaded
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name instead of
// the raw bytes of the struct.
void PrintTo(const BadEntry& e, std::ostream* os) { *os << e.name; }

const BadEntry kBadEntries[] = {{"emptyPath", nullptr}, {"missing", &Media::missing}, {"notAudio", &Media::text}};

class MpvFailedEntryTest : public MpvEngineFixture, public ::testing::WithParamInterface<BadEntry> {
 protected:
  // Looked up at run time in the suite's Media. Member access binds tighter than .*, so this reads
  // files().*(GetParam().path).
  QString badPath() const { return GetParam().path ? files().*GetParam().path : QString(); }
};

// Every value a stream delivers, in order.
template <typename T>
struct Recorder {
  // Declared before sub, so the vector exists before the first value can arrive and is destroyed
  // after the subscription.
  std::vector<T> values;
  Subscription sub;
  // The callback holds this, so a Recorder has to stay where it was built; a copy or move would
  // leave the callback writing to the old object.
  explicit Recorder(ValueStream<T>& s) : sub(s.listen([this](const T& v) { values.push_back(v); })) {}
  bool saw(const T& v) const { return std::find(values.begin(), values.end(), v) != values.end(); }
};

TEST_P(MpvFailedEntryTest, LastEntryThatFailsCompletesTheListAndKeepsTheReachedPosition) {
  AudioService audio(silentPlayer());
  AudioProvider provider(audio);
  const std::vector<std::shared_ptr<AudioFile>> tracked = {folderFile("one", files().tone05),
                                                           folderFile("two", badPath())};
  Recorder<std::optional<int>> indexes(audio.currentIndexStream());

  await(audio.setPlaylistSource({files().tone05, badPath()}, {"one", "two"}, std::nullopt, std::nullopt, 0));
  await(audio.resume());
  provider.startPlaybackTracking(QStringLiteral("F"), tracked, 0);
  ASSERT_TRUE(waitForState(audio.player(), ProcessingState::completed, 15000))
      << "state stuck at " << static_cast<int>(audio.player().playerState().processingState);

  EXPECT_FALSE(audio.isPlaying());
  EXPECT_FALSE(provider.isTracking()) << "completion ends tracking";
  EXPECT_EQ(audio.currentIndex(), 0) << "the failed entry never becomes current";
  // currentIndex() shows only the final value; the recorder also rules out that index 1 was
  // current for a moment.
  EXPECT_FALSE(indexes.saw(1));
  const auto saved = storage().getPlaybackState(QStringLiteral("F"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->audioFileId, QStringLiteral("one"));
  EXPECT_NEAR(static_cast<double>(saved->duration), 500, 5);
  EXPECT_NEAR(static_cast<double>(saved->position), 500, 5) << "the end the user heard, not the start";

  // Nothing more is saved afterwards (the fault saved {first file, 0, 0} every second).
  int changes = 0;
  QObject::connect(&provider, &AudioProvider::changed, [&] { ++changes; });
  // Longer than one second, so a save timer that was still running would fire at least once.
  spin(1500);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(storage().getPlaybackState(QStringLiteral("F"))->position, saved->position);
  EXPECT_EQ(audio.player().playerState().processingState, ProcessingState::completed);
  EXPECT_GE(audio.position(), 495ms) << "the position stays where playback ended";
}

TEST_P(MpvFailedEntryTest, PlayingAgainAfterAFailedLastEntryReplaysTheLastFileThatPlayed) {
  AudioService audio(silentPlayer());
  await(audio.setPlaylistSource({files().tone05, badPath()}, {"one", "two"}, std::nullopt, std::nullopt, 0));
  await(audio.resume());
  ASSERT_TRUE(waitForState(audio.player(), ProcessingState::completed, 15000));
  Recorder<PlayerState> states(audio.playerStateStream());
  // Lets the stream deliver its first value, the completed state already reached. Unless it is
  // cleared below, the wait for a second completion would succeed before anything had played.
  spin(0);
  states.values.clear();

  await(audio.resume());
  EXPECT_EQ(audio.currentIndex(), 0);
  ASSERT_TRUE(spinUntil([&] { return states.saw(PlayerState{false, ProcessingState::completed}); }, 15000));
  EXPECT_TRUE(states.saw(PlayerState{true, ProcessingState::ready})) << "it played again";
  EXPECT_EQ(audio.currentIndex(), 0);
}

TEST_P(MpvFailedEntryTest, ChosenEntryThatFailsLoadsNoOtherFileAndResumeReportsIt) {
  AudioService audio(silentPlayer());
  Recorder<std::optional<int>> indexes(audio.currentIndexStream());
  Recorder<std::optional<Micros>> durations(audio.durationStream());
  LogCapture log;
  // The bad entry is the start entry. The service only logs the failure, so the caller learns of
  // it from the idle state and from resume().
  await(audio.setPlaylistSource({badPath(), files().tone05}, {"bad", "good"}, std::nullopt, std::nullopt, 0));
  EXPECT_TRUE(log.contains(QStringLiteral("setPlaylistSource 失败")));
  ASSERT_TRUE(waitForState(audio.player(), ProcessingState::idle, 15000));

  EXPECT_THROW(await(audio.resume()), AudioPlayerError) << "nothing that could play";
  spin(1500);  // time in which the engine would have moved on to the next entry
  EXPECT_FALSE(audio.isPlaying());
  EXPECT_EQ(audio.player().playerState().processingState, ProcessingState::idle);
  EXPECT_EQ(audio.currentIndex(), 0) << "the chosen entry stays current";
  EXPECT_FALSE(indexes.saw(1)) << "the next entry was never loaded";
  // 500'000 is the length of the good second file; seeing it would mean that the engine had opened
  // that file.
  EXPECT_FALSE(durations.saw(Micros(500'000)));
  EXPECT_FALSE(audio.duration());
}

TEST_P(MpvFailedEntryTest, SkippingToAnEntryThatFailsStopsThereAndTheListStaysUsable) {
  AudioService audio(silentPlayer());
  await(audio.setPlaylistSource({files().tone2, badPath(), files().tone05}, {"a", "bad", "c"}, std::nullopt,
                                std::nullopt, 0));
  await(audio.resume());
  // Created after playback has started, so it covers the skip and what follows it.
  Recorder<std::optional<int>> indexes(audio.currentIndexStream());
  // Called on the player itself, so the error arrives here and is not turned into a log line as
  // with setPlaylistSource().
  EXPECT_THROW(await(audio.player().seekToNext()), AudioPlayerError);
  ASSERT_TRUE(waitForState(audio.player(), ProcessingState::idle, 15000));
  spin(1500);
  EXPECT_FALSE(indexes.saw(2)) << "the entry after the failed one was not played";
  EXPECT_FALSE(audio.isPlaying());

  // Naming an entry brings the player back from idle without loading the list again.
  await(audio.player().seek(Micros(100'000), 2));
  EXPECT_EQ(audio.currentIndex(), 2);
  EXPECT_NEAR(static_cast<double>(audio.position().count()), 100'000.0, 1000.0);
  EXPECT_FALSE(audio.isPlaying()) << "seeking does not start playback";
}

// The name becomes the end of the test's name, as in "/missing", so table names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, MpvFailedEntryTest, ::testing::ValuesIn(kBadEntries),
                         [](const ::testing::TestParamInfo<BadEntry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonavi::test
