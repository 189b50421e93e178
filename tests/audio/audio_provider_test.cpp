/*
 * Runs AudioProvider on a real AudioService over a fake player, with a store from the base fixture
 * and a clock the tests move by hand. Player events emitted through the fake pass through the
 * service to the provider, which saves a place per folder; the tests read it back from the store
 * or the provider's cache and count signals. The playlist has to be loaded before tracking starts,
 * and the file list must have the playlist's order, because an entry is known by its index. Save
 * ticks run on real time, so waits of a little over a second let one fire, while saved timestamps
 * come from the clock.
 */
#include <QUuid>
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "providers/audio_provider.h"
#include "services/audio/audio_service.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"

namespace sonavi::test {
namespace {

// The id also gives the path, so "a" becomes /music/a.mp3, the same path that playFolderAndTrack
// loads into the player.
std::shared_ptr<AudioFile> makeFile(const QString& id, const QString& folderId, std::int64_t sortOrder,
                                    DateTime createdAt = DateTime::utc(2024, 1, 1)) {
  auto f = std::make_shared<AudioFile>();
  f->id = id;
  f->folderId = folderId;
  f->filePath = QStringLiteral("/music/") + id + QStringLiteral(".mp3");
  f->fileName = id + QStringLiteral(".mp3");
  // Differs from the 90 s the fake reports on load, so a saved duration of 90000 ms comes from the
  // player and not from this record.
  f->duration = 60;
  f->createdAt = createdAt;
  f->sortOrder = sortOrder;
  return f;
}

// Counts the provider's notifications of one kind: changes of the file
// lists (changed) or saved positions (playbackStateChanged).
template <auto Signal>
class SignalCounter {
 public:
  // The signal is a template argument, so each alias counts one signal. A counter sees what is
  // emitted after it is made, so where a test creates it decides which saves it counts.
  explicit SignalCounter(AudioProvider& p) {
    _conn = QObject::connect(&p, Signal, [this] { ++_count; });
  }
  // The connected lambda holds `this`, so the connection has to end before the counter does.
  ~SignalCounter() { QObject::disconnect(_conn); }
  int count() const { return _count; }

 private:
  int _count = 0;
  QMetaObject::Connection _conn;
};
using ChangeCounter = SignalCounter<&AudioProvider::changed>;
using SaveCounter = SignalCounter<&AudioProvider::playbackStateChanged>;

// Fixture with folder F holding files a, b and c at sort orders 0 to 2. Tests steer the player
// through `fake` and look at the results through stored(), the provider's lookups and the signal
// counters.
class AudioProviderTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    auto player = std::make_unique<FakeAudioPlayer>();
    // Taken before the move below, which hands the player to the service; the pointer is valid as
    // long as `audio` lives.
    fake = player.get();
    audio = std::make_unique<AudioService>(std::move(player));
    provider = std::make_unique<AudioProvider>(*audio);
    files = {makeFile("a", "F", 0), makeFile("b", "F", 1), makeFile("c", "F", 2)};
    for (auto& f : files) storage().addAudioFile(f);
  }
  void TearDown() override {
    // The provider goes before the base fixture tears down, and before the audio service it was
    // built on.
    provider.reset();
    StoreTest::TearDown();
  }

  // The player screen's order: load the folder, start playing, then track.
  void playFolderAndTrack(int index) {
    // The three paths and ids follow the order of `files`, so an index means the same file to the
    // player and to the provider.
    await(audio->setPlaylistSource({"/music/a.mp3", "/music/b.mp3", "/music/c.mp3"}, {"a", "b", "c"},
                                            std::nullopt, std::nullopt, index));
    await(audio->resume());
    // The player is already playing here, so the first save happens inside this call and needs no
    // later event or tick.
    provider->startPlaybackTracking(QStringLiteral("F"), files, index);
  }

  // Reads the store and not the provider's cache, so it shows what was really written; null when
  // the folder has no saved state.
  std::shared_ptr<PlaybackState> stored(const char* folder = "F") {
    return storage().getPlaybackState(QString::fromLatin1(folder));
  }

  // Stands still unless a test moves it, so updatedAt can be compared exactly, and moving it
  // forward tells a new save from an old one.
  FixedClock clock{DateTime::utc(2024, 5, 6, 7, 8, 9)};
  FakeAudioPlayer* fake = nullptr;
  std::unique_ptr<AudioService> audio;
  std::unique_ptr<AudioProvider> provider;
  std::vector<std::shared_ptr<AudioFile>> files;
};

// ----- tracking -----

TEST_F(AudioProviderTest, StartingSavesOnceAtOnceWithPositionTruncatedToMilliseconds) {
  // Loading in the fake sets index and duration but not the position, so this value still holds
  // when tracking starts. 12,345,678 microseconds must be saved as 12345 ms; rounding would give
  // 12346.
  fake->emitPosition(Micros(12'345'678));
  SaveCounter changed(*provider);
  ChangeCounter listChanges(*provider);
  playFolderAndTrack(1);
  ASSERT_EQ(changed.count(), 1) << "before any tick";
  EXPECT_EQ(listChanges.count(), 0) << "a saved position changes no file list";
  auto s = stored();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->audioFileId, QStringLiteral("b"));
  EXPECT_EQ(s->fileName, QStringLiteral("b.mp3"));
  EXPECT_EQ(s->position, 12345);
  EXPECT_EQ(s->duration, 90000);
  EXPECT_EQ(s->updatedAt, clock.now());
  // Compares shared pointers: both lookups must return the same cached object, not just equal
  // states.
  EXPECT_EQ(provider->getPlaybackStateCached(QStringLiteral("F")), provider->getMostRecentPlaybackStateCached());
}

TEST_F(AudioProviderTest, UnknownDurationIsSavedAsZero) {
  // Has to be set before the playlist is loaded, because the fake reads it during the load.
  fake->durationOnLoad = std::nullopt;
  playFolderAndTrack(0);
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->duration, 0);
}

TEST_F(AudioProviderTest, EntryChangeSavesAtOnceWithTheNewFile) {
  playFolderAndTrack(0);
  spin(0);  // first deliveries of the streams
  // Made after tracking started, so the starting save is not counted.
  SaveCounter changed(*provider);
  clock.advanceSeconds(1);
  // Position and duration of the new entry come before its index, because the index event triggers
  // the save and the save takes the values known at that moment.
  fake->emitPosition(Micros(0));
  fake->emitDuration(Micros(30'000'000));
  fake->emitIndex(2);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(stored()->audioFileId, QStringLiteral("c"));
  EXPECT_EQ(stored()->duration, 30000);
  EXPECT_EQ(stored()->updatedAt, clock.now());
  // the same index again, or no index, saves nothing
  fake->emitIndex(2);
  // A missing index is not a change of entry, so the last saved file stays.
  fake->emitIndex(std::nullopt);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(AudioProviderTest, IndexOutsideTheListFallsBackToTheTrackedEntryOrSavesNothing) {
  playFolderAndTrack(1);
  spin(0);
  fake->emitIndex(7);  // the player says 7, the folder has 3 files: the tracked index 7 is outside too
  EXPECT_EQ(stored()->audioFileId, QStringLiteral("b")) << "nothing saved for entry 7";
}

TEST_F(AudioProviderTest, PausedNoTickRunsAndASeekIsSavedAtOnce) {
  playFolderAndTrack(0);
  spin(0);
  fake->emitPosition(Micros(2'500'000));
  // The position event alone saved nothing while playing; the pause does, turning 2,500,000
  // microseconds into 2500 ms. The fake's pause clears the playing flag and keeps the processing
  // state.
  await(audio->pause());
  EXPECT_EQ(stored()->position, 2500) << "the pause saves where it stopped";
  EXPECT_FALSE(provider->isTicking());
  SaveCounter changed(*provider);
  // Long enough for two tick periods, so a count of zero means the timer is really stopped and not
  // merely late.
  spin(2150);
  EXPECT_EQ(changed.count(), 0) << "paused, no tick saves";
  // The odd 999 microseconds are cut off, which leaves 3000 ms.
  fake->emitPosition(Micros(3'000'999));  // a seek while paused
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored()->position, 3000);
  spin(1150);
  EXPECT_EQ(changed.count(), 1);

  // Playing again, the ticks save once a second while the place moves.
  await(audio->resume());
  // Resuming adds no save of its own, since the place is still the saved 3000 ms. The count goes
  // from 1 to 2 with the tick that finds 4000 ms.
  EXPECT_TRUE(provider->isTicking());
  fake->emitPosition(Micros(4'000'000));
  spin(1150);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(stored()->position, 4000);
}

TEST_F(AudioProviderTest, ATickThatFindsTheSavedPlaceSavesNothing) {
  // Emitted before tracking starts, so the first save already stores 7000 ms and the later ticks
  // find the same place.
  fake->emitPosition(Micros(7'000'000));
  playFolderAndTrack(0);
  spin(0);
  SaveCounter changed(*provider);
  spin(2150);  // playing, but the place does not move (buffering)
  EXPECT_EQ(changed.count(), 0);
  fake->emitPosition(Micros(8'000'000));
  spin(1150);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored()->position, 8000);
}

TEST_F(AudioProviderTest, CompletionSavesThenPausesTheSaves) {
  playFolderAndTrack(2);
  spin(0);
  SaveCounter changed(*provider);
  // Still one millisecond short of the 90 s end: the completion must save this position, 89999 ms,
  // without waiting for a tick.
  fake->emitPosition(Micros(89'999'000));
  fake->emitState(false, ProcessingState::completed);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored()->position, 89999);
  EXPECT_FALSE(provider->isTracking());
  // Index 0 is a valid entry of the tracked list, so if saves went on after completion this event
  // would replace file c with file a.
  fake->emitIndex(0);
  fake->emitState(false, ProcessingState::completed);
  spin(1150);
  EXPECT_EQ(changed.count(), 1) << "no saves after completion";
}

TEST_F(AudioProviderTest, PlayingAgainAfterTheEndSavesTheNewPosition) {
  playFolderAndTrack(0);
  spin(0);
  fake->emitPosition(Micros(25'000'000));
  fake->emitState(false, ProcessingState::completed);
  ASSERT_EQ(stored()->position, 25000);

  // Played again from the start and stopped at 0:09.
  fake->emitPosition(Micros(0));
  fake->emitState(true, ProcessingState::ready);
  // Completion only suspended the saves: the ready and playing state switches them on again
  // without another startPlaybackTracking call.
  EXPECT_TRUE(provider->isTracking());
  EXPECT_EQ(stored()->position, 0) << "saved as soon as it plays again";
  fake->emitPosition(Micros(9'000'000));
  await(audio->pause());
  // Gives a stray tick time to fire; the place saved by the pause, 9000 ms, must still stand.
  spin(1150);
  EXPECT_EQ(stored()->audioFileId, QStringLiteral("a"));
  EXPECT_EQ(stored()->position, 9000);
}

TEST_F(AudioProviderTest, NothingIsSavedWhileThePlayerHoldsNoLoadedEntry) {
  fake->emitPosition(Micros(5'000'000));
  playFolderAndTrack(0);
  spin(0);
  ASSERT_EQ(stored()->position, 5000);
  SaveCounter changed(*provider);

  // the next entry is opening: the player says "loading" and has no position in it yet
  fake->emitState(true, ProcessingState::loading);
  fake->emitPosition(Micros(0));
  fake->emitDuration(std::nullopt);
  fake->emitIndex(1);
  spin(1150);
  // it could not be loaded and nothing else plays
  fake->emitState(false, ProcessingState::idle);
  spin(1150);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(stored()->audioFileId, QStringLiteral("a"));
  EXPECT_EQ(stored()->position, 5000);
  EXPECT_TRUE(provider->isTracking()) << "a later entry of the same list may still play";

  // the user picks entry 2 of the same list and it plays
  fake->emitPosition(Micros(1'000'000));
  fake->emitDuration(Micros(30'000'000));
  fake->emitState(true, ProcessingState::ready);
  fake->emitIndex(2);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored()->audioFileId, QStringLiteral("c"));
  EXPECT_EQ(stored()->position, 1000);
}

// The player is shared between screens, so tracking must notice that the loaded source is no
// longer the folder's playlist.
TEST_F(AudioProviderTest, AnotherSourceInTheSharedPlayerNeverOverwritesTheFolderState) {
  fake->emitPosition(Micros(5'000'000));
  playFolderAndTrack(1);
  spin(0);
  const auto before = stored();
  ASSERT_EQ(before->position, 5000);
  SaveCounter changed(*provider);

  // the review screen plays a sentence of another file as a clip
  await(audio->setAudioSource(QStringLiteral("/other/review.mp3"), QStringLiteral("review")));
  fake->emitPosition(Micros(42'000'000));
  // Index 0 also exists in folder F, so the index alone cannot tell that the source changed. Taken
  // at face value, it would save file a at 42000 ms over file b at 5000 ms.
  fake->emitIndex(0);
  await(audio->resume());
  fake->emitState(false, ProcessingState::completed);
  spin(1150);

  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(provider->isTracking());
  const auto after = stored();
  EXPECT_EQ(after->audioFileId, QStringLiteral("b"));
  EXPECT_EQ(after->position, 5000);
  // The cache is checked as well as the store, because the lookups prefer a cached state and a
  // wrong one there would hide the right stored one.
  EXPECT_EQ(provider->getPlaybackStateCached(QStringLiteral("F"))->position, 5000);
}

TEST_F(AudioProviderTest, LoadingTheNextFolderDoesNotSaveItsPositionUnderTheOldFolder) {
  playFolderAndTrack(0);
  spin(0);
  // The player screen of folder G loads its playlist; the old tracking must
  // not take the new entry 1 for folder F's file b.
  await(audio->setPlaylistSource({"/g/x.mp3", "/g/y.mp3"}, {"x", "y"}, std::nullopt, std::nullopt, 1));
  fake->emitPosition(Micros(1'000'000));
  spin(1150);
  EXPECT_EQ(stored()->audioFileId, QStringLiteral("a"));
  // Loading the other playlist is enough to end the old tracking; nothing has been started for G
  // yet.
  EXPECT_FALSE(provider->isTracking());
}

TEST_F(AudioProviderTest, NewTrackingReplacesTheOldOne) {
  auto g = makeFile("g1", "G", 0);
  storage().addAudioFile(g);
  playFolderAndTrack(0);
  await(audio->setPlaylistSource({"/music/g1.mp3"}, {"g1"}, std::nullopt, std::nullopt, 0));
  provider->startPlaybackTracking(QStringLiteral("G"), {g}, 0);
  spin(0);
  // Moved after the first saves of both folders, so a state with the new time was written after
  // this point. F must not have it, while G gets 2000 ms from the next tick.
  clock.advanceSeconds(5);
  fake->emitPosition(Micros(2'000'000));
  spin(1150);
  EXPECT_EQ(stored("G")->position, 2000);
  EXPECT_NE(stored("F")->updatedAt, clock.now());
  EXPECT_EQ(provider->trackedFolderId(), QStringLiteral("G"));
}

// With no files no index is valid, so neither the store nor the cache may receive a state.
TEST_F(AudioProviderTest, EmptyFileListSavesNothing) {
  provider->startPlaybackTracking(QStringLiteral("F"), {}, 0);
  EXPECT_FALSE(stored());
  EXPECT_FALSE(provider->getMostRecentPlaybackStateCached());
}

// ----- cached lookups -----

TEST_F(AudioProviderTest, MostRecentWithoutSavesThisRunComesFromTheStoreAndSkipsEmptyFileIds) {
  auto make = [](const char* folder, const char* file, DateTime at) {
    auto s = std::make_shared<PlaybackState>();
    s->folderId = QString::fromLatin1(folder);
    s->audioFileId = QString::fromLatin1(file);
    s->fileName = QStringLiteral("n");
    s->updatedAt = at;
    return s;
  };
  // Written straight to the store, so the provider's cache is still empty and the lookup has to
  // fall back to stored states.
  storage().savePlaybackStateDirect(make("F1", "x", DateTime::utc(2024, 1, 1)));
  storage().savePlaybackStateDirect(make("F2", "y", DateTime::utc(2024, 3, 1)));
  // The newest of the three, but it names no file to continue with, so F2 from March wins over it
  // and over F1 from January.
  storage().savePlaybackStateDirect(make("F3", "", DateTime::utc(2024, 6, 1)));
  auto recent = provider->getMostRecentPlaybackStateCached();
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->folderId, QStringLiteral("F2"));
  EXPECT_EQ(provider->getPlaybackStateCached(QStringLiteral("F1"))->audioFileId, QStringLiteral("x"));
  EXPECT_FALSE(provider->getPlaybackStateCached(QStringLiteral("nope")));
}

TEST_F(AudioProviderTest, CachedStateWinsOverAnOlderStoredOne) {
  playFolderAndTrack(0);  // saves this run: cached
  auto older = std::make_shared<PlaybackState>();
  older->folderId = QStringLiteral("F");
  older->audioFileId = QStringLiteral("c");
  older->fileName = QStringLiteral("c.mp3");
  older->updatedAt = DateTime::utc(2020, 1, 1);
  // Goes past the provider. The cached state carries the clock's 2024 time against 2020 here, so
  // both lookups must keep answering with file a.
  storage().savePlaybackStateDirect(older);
  EXPECT_EQ(provider->getPlaybackStateCached(QStringLiteral("F"))->audioFileId, QStringLiteral("a"));
  EXPECT_EQ(provider->getMostRecentPlaybackStateCached()->audioFileId, QStringLiteral("a"));
}

TEST_F(AudioProviderTest, UpdateCacheNotifiesAndBecomesMostRecent) {
  SaveCounter changed(*provider);
  auto s = std::make_shared<PlaybackState>();
  s->folderId = QStringLiteral("Z");
  s->audioFileId = QStringLiteral("z");
  // Puts a state into the cache without saving it; listeners are told exactly as for a save.
  provider->updatePlaybackStateCache(QStringLiteral("Z"), s);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(provider->getMostRecentPlaybackStateCached(), s);
  EXPECT_FALSE(storage().getPlaybackState(QStringLiteral("Z"))) << "the cache alone does not store";
}

// ----- file list operations -----

TEST_F(AudioProviderTest, AddAudioFileNumbersAfterTheLargestSortOrder) {
  ChangeCounter changed(*provider);
  // An empty folder starts at 0 and the next file gets 1; each added file sends one change signal.
  auto first = provider->addAudioFile(12, QStringLiteral("x.mp3"), QStringLiteral("/d/x.mp3"), QStringLiteral("E"));
  EXPECT_EQ(first->sortOrder, 0) << "first file of an empty folder";
  EXPECT_EQ(QUuid::fromString(first->id).version(), QUuid::Random);
  EXPECT_EQ(first->createdAt, clock.now());
  EXPECT_EQ(first->storageType, StorageType::external);
  EXPECT_FALSE(first->isProcessed);
  EXPECT_FALSE(first->objectKey);
  EXPECT_EQ(first->duration, 12);
  auto second = provider->addAudioFile(3, QStringLiteral("y.mp3"), QStringLiteral("/d/y.mp3"), QStringLiteral("E"));
  EXPECT_EQ(second->sortOrder, 1);
  EXPECT_EQ(changed.count(), 2);
  // From here the record has to be found in the reopened store, with its path intact.
  reopen();
  auto back = storage().getAudioFile(first->id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->filePath, QStringLiteral("/d/x.mp3"));
  // Numbers are counted per folder: F already holds 0, 1 and 2, so its next is 3, whatever numbers
  // E has used.
  EXPECT_EQ(provider->addAudioFile(1, "z", "/d/z", "F")->sortOrder, 3);
}

// newIndex is a gap in the list as it was before the move, so a move down lands one place lower
// than the number says. From 0 to 2 in a, b, c: taking out a turns gap 2 into 1, giving b, a, c. A
// move up needs no such correction.
struct ReorderCase {
  int oldIndex;
  int newIndex;
  std::vector<QString> expected;
};

class AudioProviderReorderTest : public AudioProviderTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(AudioProviderReorderTest, DragListIndexRule) {
  const auto& c = GetParam();
  ChangeCounter changed(*provider);
  // Separates the files' own times from the time of the reorder, so the check below shows that
  // each file was written again, moved or not.
  clock.advanceSeconds(60);
  provider->reorderAudioFiles(QStringLiteral("F"), c.oldIndex, c.newIndex);
  reopen();
  auto listed = provider->getAudioFiles(QStringLiteral("F"));
  std::vector<QString> ids;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    ids.push_back(listed[i]->id);
    // After a reorder the numbers run from 0 without gaps, matching the listed order.
    EXPECT_EQ(listed[i]->sortOrder, static_cast<std::int64_t>(i));
    EXPECT_EQ(listed[i]->updatedAt, clock.now());
  }
  EXPECT_EQ(ids, c.expected);
  // One signal per reorder, also for moves such as 1 to 1 or 1 to 2 that leave the order as it
  // was.
  EXPECT_EQ(changed.count(), 1);
}

// The last case has a target far past the end, which counts as the end: 99 puts a behind c.
INSTANTIATE_TEST_SUITE_P(Cases, AudioProviderReorderTest,
                         ::testing::Values(ReorderCase{0, 3, {"b", "c", "a"}}, ReorderCase{2, 0, {"c", "a", "b"}},
                                           ReorderCase{0, 2, {"b", "a", "c"}}, ReorderCase{1, 1, {"a", "b", "c"}},
                                           ReorderCase{1, 2, {"a", "b", "c"}}, ReorderCase{0, 99, {"b", "c", "a"}}),
                         [](const ::testing::TestParamInfo<ReorderCase>& info) {
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // a negative index could not be added to this table without changing
                           // the name.
                           return "from" + std::to_string(info.param.oldIndex) + "to" +
                                  std::to_string(info.param.newIndex);
                         });

// Unlike a target past the end, a source index that names no file is refused: no write and no
// signal, for 5 as for -1.
TEST_F(AudioProviderTest, ReorderWithAnIndexOutsideTheListChangesNothing) {
  ChangeCounter changed(*provider);
  provider->reorderAudioFiles(QStringLiteral("F"), 5, 0);
  provider->reorderAudioFiles(QStringLiteral("F"), -1, 0);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(provider->getAudioFiles(QStringLiteral("F"))[0]->id, QStringLiteral("a"));
}

TEST_F(AudioProviderTest, DeleteAudioFileMarksItDeletedAndNotifies) {
  ChangeCounter changed(*provider);
  provider->deleteAudioFile(QStringLiteral("b"));
  EXPECT_EQ(changed.count(), 1);
  auto listed = provider->getAudioFiles(QStringLiteral("F"));
  ASSERT_EQ(listed.size(), 2u);
  // Deleting keeps the record and sets a flag: the folder's list leaves b out, while a lookup by
  // id still finds it.
  EXPECT_TRUE(storage().getAudioFile(QStringLiteral("b"))->isDeleted);
  // the next file continues after the largest remaining number
  EXPECT_EQ(provider->addAudioFile(1, "d", "/d", "F")->sortOrder, 3);
}

}  // namespace
}  // namespace sonavi::test
