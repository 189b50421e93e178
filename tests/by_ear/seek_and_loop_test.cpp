// A seek and a sentence looped, as heard, on a file that is not its folder's last.
#include "by_ear_fixture.h"

namespace sonavi::test {
namespace {

class SeekAndLoopTest : public ByEarTest {};

TEST_F(SeekAndLoopTest, ASeekIsHeardFromItsTargetAndALoopedSentenceRepeats) {
  addToneFiles(2);
  PlayerPageState& page = makePage(files[0]->id);
  await(page.loadAudioFile());
  await(page.togglePlayFlow());
  ASSERT_FALSE(page.isPlaying());

  SinkCapture capture(*server);
  spin(300);
  // The slider, half a second into sentence B's tone.
  const double target = kBStartMs + 500;
  await(page.seekFlow(static_cast<std::int64_t>(target)));
  await(page.togglePlayFlow());
  // Paused once the tone has ended, before the file does.
  auto sounds = hear(capture, 1, 10000, 250);
  await(page.togglePlayFlow());
  ASSERT_FALSE(sounds.empty());
  EXPECT_TRUE(sounds[0].isTone(hzB(0))) << describe(sounds);
  const double rest = kBStartMs + kToneMs - target;
  EXPECT_NEAR(sounds[0].lengthMs, rest, rest * 0.05) << describe(sounds);
  ASSERT_EQ(page.currentSentenceIndex(), 1);

  // "循环本句": sentence B over and over, never the next file.
  TrainingModes loop;
  loop.repeats = TrainingModes::kEndless;
  await(page.drill()->applyModesFlow(loop));
  sounds = hear(capture, 4, 30000);
  ASSERT_GE(sounds.size(), 4u) << describe(sounds);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(sounds[i].isTone(hzB(0))) << "pass " << i << ":\n" << describe(sounds);
    EXPECT_NEAR(sounds[i].lengthMs, kToneMs, kToneMs * 0.05) << "pass " << i << ":\n" << describe(sounds);
  }
  EXPECT_EQ(page.fileIndex(), 0);
}

}  // namespace
}  // namespace sonavi::test
