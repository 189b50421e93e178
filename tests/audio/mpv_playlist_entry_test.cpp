// The entry a playlist load asks for is the one that plays, on a player that
// has never played too; a clip of an entry that is not the list's last ends
// on that entry.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "mpv_engine_fixture.h"

namespace sonavi::test {
namespace {

using namespace std::chrono_literals;

class MpvPlaylistEntryTest : public MpvEngineFixture {
 protected:
  // Five entries told apart by their lengths.
  std::vector<AudioSourceItem> fiveEntries() const {
    std::vector<AudioSourceItem> items;
    for (const QString& path : {files().tone05, files().tone1, files().tone2, files().speech, files().tone1}) {
      AudioSourceItem item;
      item.filePath = path;
      item.tag.title = QFileInfo(path).fileName();
      items.push_back(item);
    }
    return items;
  }
};

TEST_F(MpvPlaylistEntryTest, ANewPlayerStartsTheEntryItIsAskedFor) {
  const std::vector<std::optional<Micros>> lengths = {500ms, 1s, 2s, std::nullopt, 1s};
  for (int chosen : {4, 2, 0}) {
    SCOPED_TRACE(chosen);
    auto player = silentPlayer();
    std::vector<std::optional<int>> indices;
    Subscription seen = player->currentIndexStream().listen([&](std::optional<int> i) { indices.push_back(i); });
    // Throws on the wait's time-out.
    const auto duration = await(player->setPlaylist(fiveEntries(), chosen));
    EXPECT_EQ(player->currentIndex(), chosen);
    ASSERT_TRUE(duration);
    if (lengths[static_cast<std::size_t>(chosen)]) {
      EXPECT_NEAR(static_cast<double>(duration->count()), static_cast<double>(lengths[static_cast<std::size_t>(chosen)]->count()), 30'000.0);
    }
    // No other entry was ever said to be the current one.
    for (const auto& i : indices) EXPECT_TRUE(!i || *i == chosen) << *i;
    // The list is in its order around it.
    if (chosen < 4) {
      await(player->seekToNext());
      EXPECT_EQ(player->currentIndex(), chosen + 1);
    }
    await(player->seek(0us, 0));
    EXPECT_EQ(player->currentIndex(), 0);
    ASSERT_TRUE(player->duration());
    EXPECT_NEAR(static_cast<double>(player->duration()->count()), 500'000.0, 30'000.0);
  }
}

TEST_F(MpvPlaylistEntryTest, AClipOfAnEntryBeforeTheLastEndsOnThatEntry) {
  auto player = silentPlayer();
  await(player->setPlaylist(fiveEntries(), 2));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    await(player->setClip(Micros(300'000), Micros(900'000)));
    await(player->play());
    ASSERT_TRUE(waitForState(*player, ProcessingState::completed, 3000));
    spin(400);
    EXPECT_EQ(player->currentIndex(), 2);
    EXPECT_EQ(player->playerState().processingState, ProcessingState::completed);
    EXPECT_NEAR(static_cast<double>(player->position().count()), 900'000.0, 50'000.0);
  }
  // Without the clip the entry stays where it is, and plays on to its end.
  await(player->setClip(std::nullopt, std::nullopt));
  spin(400);
  EXPECT_EQ(player->currentIndex(), 2);
  EXPECT_FALSE(player->playing());
  await(player->seek(Micros(1'700'000)));
  await(player->play());
  ASSERT_TRUE(spinUntil([&] { return player->currentIndex() == 3; }, 3000)) << "the list does not go on";
}

TEST_F(MpvPlaylistEntryTest, AChosenEntryThatFailsOnANewPlayerKeepsTheListInItsOrder) {
  auto items = fiveEntries();
  items[2].filePath = files().text;  // not audio
  auto player = silentPlayer();
  std::vector<std::optional<int>> indices;
  Subscription seen = player->currentIndexStream().listen([&](std::optional<int> i) { indices.push_back(i); });
  EXPECT_THROW(await(player->setPlaylist(items, 2)), AudioPlayerError);
  spin(1000);  // time in which the engine would have started another entry
  EXPECT_FALSE(player->playing());
  EXPECT_EQ(player->playerState().processingState, ProcessingState::idle);
  for (const auto& i : indices) EXPECT_TRUE(!i || *i == 2) << *i;
  // The others are in their places for a later choice.
  await(player->seek(0us, 3));
  EXPECT_EQ(player->currentIndex(), 3);
  ASSERT_TRUE(player->duration());
  EXPECT_GT(*player->duration(), 2s);  // the speech
  await(player->seek(0us, 1));
  ASSERT_TRUE(player->duration());
  EXPECT_NEAR(static_cast<double>(player->duration()->count()), 1'000'000.0, 30'000.0);
}

}  // namespace
}  // namespace sonavi::test
