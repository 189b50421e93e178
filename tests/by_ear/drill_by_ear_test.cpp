// A drill, as heard: each pass of a sentence at the speed its step of the
// ladder names, all passes on the same sentence, then the next sentence from
// the ladder's first step, whatever the loop mode and wherever the file is
// in its folder.
#include "by_ear_fixture.h"

namespace sonavi::test {
namespace {

class DrillByEarTest : public ByEarTest, public ::testing::WithParamInterface<LoopMode> {};

TEST_P(DrillByEarTest, EveryPassStaysOnItsSentenceAtItsSpeed) {
  addToneFiles(3);
  storage().saveLoopModeForFolder(_folder->id, GetParam());
  // Three passes on a ladder from 0.75 by 0.15, then a shadowing pause.
  TrainingModes modes;
  modes.repeats = 3;
  modes.ladderStart = 0.75;
  modes.ladderStep = 0.15;
  modes.autoPause = true;
  modes.gapFactor = 0.5;
  storage().saveTrainingModesForFolder(_folder->id, modes.encode());

  SinkCapture capture(*server);
  spin(300);
  // The middle file: neither the folder's first nor its last.
  PlayerPageState& page = makePage(files[1]->id);
  await(page.loadAudioFile());
  const auto sounds = hear(capture, 5, 40000);

  struct Pass {
    double hz;
    double speed;
  };
  const std::vector<Pass> expected = {{hzA(1), 0.75}, {hzA(1), 0.90}, {hzA(1), 1.05}, {hzB(1), 0.75}, {hzB(1), 0.90}};
  ASSERT_GE(sounds.size(), expected.size()) << describe(sounds);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double length = kToneMs / expected[i].speed;
    EXPECT_TRUE(sounds[i].isTone(expected[i].hz)) << "pass " << i + 1 << " is another sentence:\n" << describe(sounds);
    // Well inside 5 %: 1.0x and 1.05x lie 5 % apart.
    EXPECT_NEAR(sounds[i].lengthMs, length, length * 0.025)
        << "pass " << i + 1 << " is not at " << expected[i].speed << "x:\n" << describe(sounds);
  }
  EXPECT_EQ(page.fileIndex(), 1);
  EXPECT_EQ(page.title(), "lesson2.wav");
}

INSTANTIATE_TEST_SUITE_P(LoopModes, DrillByEarTest, ::testing::Values(LoopMode::off, LoopMode::all, LoopMode::one),
                         [](const auto& info) {
                           switch (info.param) {
                             case LoopMode::off: return std::string("Off");
                             case LoopMode::all: return std::string("All");
                             case LoopMode::one: return std::string("One");
                           }
                           return std::string("Unknown");
                         });

}  // namespace
}  // namespace sonavi::test
