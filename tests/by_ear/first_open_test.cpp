// The first file opened in a run of the program: the learner hears the file
// the screen shows, from the position saved for it, and the position is kept
// for that file.
#include <QElapsedTimer>

#include "by_ear_fixture.h"

namespace sonavi::test {
namespace {

class FirstOpenTest : public ByEarTest {};

TEST_F(FirstOpenTest, TheChosenFileIsHeardFromItsSavedPosition) {
  addToneFiles(5);
  // The continue card: the folder's saved position, inside sentence B of lesson 4.
  const std::int64_t saved = static_cast<std::int64_t>(kBStartMs) + 300;
  savePlayback(_folder->id, files[3]->id, files[3]->fileName, saved, 7400);
  const auto state = _audio->getPlaybackStateCached(_folder->id);
  ASSERT_TRUE(state);

  SinkCapture capture(*server);
  spin(300);
  // A player that has never played anything, as at the start of a run.
  PlayerPageState& page = makePage(state->audioFileId, state->position);
  QElapsedTimer opening;
  opening.start();
  await(page.loadAudioFile());
  std::printf("[by ear] first open: loaded, at the saved position and playing after %lld ms\n",
              static_cast<long long>(opening.elapsed()));
  EXPECT_FALSE(page.isLoading());
  EXPECT_EQ(page.fileIndex(), 3);
  EXPECT_EQ(page.title(), "lesson4.wav");

  // The position kept while it plays is lesson 4's, from where it started on. It is saved once a
  // second while playing; a slow machine may take a little longer to the first save.
  auto kept = _audio->getPlaybackStateCached(_folder->id);
  for (int waited = 0; waited < 3000 && kept && kept->position <= saved; waited += 100) {
    spin(100);
    kept = _audio->getPlaybackStateCached(_folder->id);
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->audioFileId, files[3]->id);
  EXPECT_EQ(kept->fileName, "lesson4.wav");
  EXPECT_GT(kept->position, saved);

  const auto sounds = hear(capture, 1, 10000);
  ASSERT_FALSE(sounds.empty()) << "nothing was heard";
  const HeardSound& first = sounds.front();
  EXPECT_TRUE(first.isTone(hzB(3))) << "lesson 4's sentence B is not what was heard first:\n" << describe(sounds);
  // From the saved position to the end of the tone, not the whole sentence.
  const double rest = kBStartMs + kToneMs - static_cast<double>(saved);
  EXPECT_NEAR(first.lengthMs, rest, rest * 0.05) << describe(sounds);
  for (int other = 0; other < 5; ++other) {
    for (const auto& s : sounds) {
      EXPECT_FALSE(other != 3 && (s.isTone(hzA(other)) || s.isTone(hzB(other))))
          << "lesson " << other + 1 << " was heard:\n" << describe(sounds);
    }
  }
}

}  // namespace
}  // namespace sonavi::test
