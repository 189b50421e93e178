#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "services/audio/audio_service.h"

namespace sonavi::test {
namespace {

// Checks what an AudioService hands down to its player and what it reports back, with a fake
// player in place of an engine. The fixture builds a fresh service and fake for each test; a test
// acts through await(), which runs a nested event loop until the task ends, and then reads what
// the fake recorded. Load errors are expected in the log, while transport errors reach the caller.
// The last test uses no fixture and looks only at the backend factory.
class AudioServiceTest : public ::testing::Test {
 protected:
  AudioServiceTest() {
    auto player = std::make_unique<FakeAudioPlayer>();
    // Taken before the move, because the service owns the player from then on; the pointer is good
    // for as long as the service lives.
    fake = player.get();
    service = std::make_unique<AudioService>(std::move(player));
  }
  FakeAudioPlayer* fake;
  std::unique_ptr<AudioService> service;
};

TEST_F(AudioServiceTest, SingleFileCarriesItsDescriptionAndReportsTheDuration) {
  const auto d = await(service->setAudioSource(QStringLiteral("/a/x.mp3"), QStringLiteral("x.mp3"),
                                                        QStringLiteral("Hello there."), Micros(4'000'000)));
  ASSERT_TRUE(d.has_value());
  // The 90 s come from the fake's durationOnLoad. The 4 s passed in end up only in the tag, so the
  // two must not be mixed up.
  EXPECT_EQ(*d, Micros(90'000'000));
  ASSERT_EQ(fake->loaded.size(), 1u);
  const auto& tag = fake->loaded[0].tag;
  EXPECT_EQ(fake->loaded[0].filePath, QStringLiteral("/a/x.mp3"));
  EXPECT_EQ(tag.id, QStringLiteral("/a/x.mp3"));
  EXPECT_EQ(tag.title, QStringLiteral("x.mp3"));
  EXPECT_EQ(tag.secondaryLine, QStringLiteral("Hello there."));
  EXPECT_EQ(tag.subtitleLine, QStringLiteral("Hello there."));
  EXPECT_EQ(tag.duration, Micros(4'000'000));
  EXPECT_TRUE(tag.playable);

  await(service->setAudioSource(QStringLiteral("/a/y.mp3"), QStringLiteral("y.mp3")));
  // Without a sentence the secondary line falls back to the title. Index 0 is the new file, since
  // a successful load replaces the fake's list.
  EXPECT_EQ(fake->loaded[0].tag.secondaryLine, QStringLiteral("y.mp3"));
  EXPECT_EQ(fake->loaded[0].tag.subtitleLine, QString());
  EXPECT_FALSE(fake->loaded[0].tag.duration.has_value());
}

TEST_F(AudioServiceTest, PlaylistGivesOnlyTheStartEntryTheSentenceAndDuration) {
  // Three paths but only two titles, starting at index 1: entry 1 gets the sentence and the 7 s.
  await(service->setPlaylistSource({"/f/1.mp3", "/f/2.mp3", "/f/3.mp3"}, {"1.mp3", "2.mp3"},
                                            Micros(7'000'000), QStringLiteral("First sentence"), 1));
  ASSERT_EQ(fake->loaded.size(), 3u);
  EXPECT_EQ(fake->loadedIndex, 1);
  EXPECT_EQ(fake->loaded[0].tag.title, QStringLiteral("1.mp3"));
  EXPECT_EQ(fake->loaded[0].tag.secondaryLine, QStringLiteral("1.mp3"));
  EXPECT_EQ(fake->loaded[0].tag.subtitleLine, QString());
  EXPECT_FALSE(fake->loaded[0].tag.duration);
  EXPECT_EQ(fake->loaded[1].tag.secondaryLine, QStringLiteral("First sentence"));
  EXPECT_EQ(fake->loaded[1].tag.subtitleLine, QStringLiteral("First sentence"));
  EXPECT_EQ(fake->loaded[1].tag.duration, Micros(7'000'000));
  // a title missing from the list falls back to the path
  EXPECT_EQ(fake->loaded[2].tag.title, QStringLiteral("/f/3.mp3"));
  EXPECT_EQ(fake->loaded[2].tag.id, QStringLiteral("/f/3.mp3"));
  EXPECT_EQ(service->currentIndex(), 1);
}

TEST_F(AudioServiceTest, LoadFailuresAreLoggedAndSwallowed) {
  LogCapture log;
  fake->badPaths = {QStringLiteral("/bad.mp3")};
  const auto d = await(service->setAudioSource(QStringLiteral("/bad.mp3"), QStringLiteral("bad")));
  EXPECT_FALSE(d.has_value());
  EXPECT_TRUE(log.contains(QStringLiteral("setAudioSource 失败: 无法加载音频: unrecognized file format")))
      << log.lines().join('\n').toStdString();

  // The fake looks only at the start entry, here index 0, so the good second path does not save
  // the load.
  await(service->setPlaylistSource({"/bad.mp3", "/ok.mp3"}, {"b", "o"}, std::nullopt, std::nullopt, 0));
  EXPECT_TRUE(log.contains(QStringLiteral("setPlaylistSource 失败: 无法加载音频: unrecognized file format")));
}

TEST_F(AudioServiceTest, TransportForwardsToThePlayer) {
  EXPECT_THROW(await(service->resume()), AudioPlayerError) << "nothing loaded";
  await(service->setAudioSource(QStringLiteral("/a.mp3"), QStringLiteral("a")));
  await(service->resume());
  // The fake counts a call before it throws, so the failed first resume is one of the two.
  EXPECT_EQ(fake->playCalls, 2);
  EXPECT_TRUE(service->isPlaying());
  await(service->seek(Micros(1'500'000)));
  ASSERT_EQ(fake->seeks.size(), 1u);
  EXPECT_EQ(fake->seeks[0].first, Micros(1'500'000));
  EXPECT_FALSE(fake->seeks[0].second.has_value());
  await(service->pause());
  EXPECT_FALSE(service->isPlaying());
  fake->emitPosition(Micros(2'000'000));
  // The fake's seek only records its arguments; the position moves when an event is emitted, hence
  // 2 s and not 1.5 s.
  EXPECT_EQ(service->position(), Micros(2'000'000));
}

TEST_F(AudioServiceTest, EachLoadIsANewSource) {
  const auto before = service->player().sourceGeneration();
  await(service->setAudioSource(QStringLiteral("/a.mp3"), QStringLiteral("a")));
  fake->badPaths = {QStringLiteral("/b.mp3")};
  await(service->setAudioSource(QStringLiteral("/b.mp3"), QStringLiteral("b")));
  EXPECT_EQ(service->player().sourceGeneration(), before + 2) << "a failed load replaces the source too";
}

TEST(AudioBackend, CreatingAPlayerWithoutBackendFails) {
  // The engine fixture registers a backend in its suite setup, so the factory can fail only in a
  // process where that has not run.
  if (hasAudioPlayerBackend()) GTEST_SKIP() << "a backend is registered in this process";
  EXPECT_THROW(createAudioPlayer(), AudioPlayerError);
}

}  // namespace
}  // namespace sonavi::test
