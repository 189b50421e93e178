// Record and compare, as heard: after the learner's recording the original
// sentence plays, then the recording, on a file that is not its folder's last.
#include <QObject>

#include "by_ear_fixture.h"

namespace sonavi::test {
namespace {

class CompareByEarTest : public ByEarTest {};

TEST_F(CompareByEarTest, TheOriginalThenTheLearnersRecordingAreHeard) {
  addToneFiles(2);
  PlayerPageState& page = makePage(files[0]->id);
  await(page.loadAudioFile());
  await(page.togglePlayFlow());
  ASSERT_FALSE(page.isPlaying());
  ASSERT_EQ(page.currentSentenceIndex(), 0);
  QStringList statuses;
  QObject::connect(page.recording(), &PlayerRecording::recordingChanged, [&] {
    const QString status = page.recording()->recordingStatus();
    // What the bar says from the comparison on.
    if (status.startsWith(QStringLiteral("录音中")) || (statuses.isEmpty() && status.isEmpty())) return;
    if (statuses.isEmpty() || statuses.back() != status) {
      statuses << status;
    }
  });

  // The learner speaks for 2.5 s.
  std::optional<SinkCapture> capture;
  {
    MicrophoneFeed speech(*server, speechSamples(_media.path()));
    ASSERT_TRUE(page.handleKey(Qt::Key_V));
    spin(0);
    ASSERT_TRUE(page.recording()->isRecording()) << snackTexts().join(' ').toStdString();
    spin(2500);
    capture.emplace(*server);
    spin(300);
    page.handleKey(Qt::Key_V);  // stops, then compares
    spin(0);
  }
  ASSERT_FALSE(page.recording()->isRecording());
  ASSERT_TRUE(page.recording()->hasRecording());
  EXPECT_TRUE(spinUntil([&] { return !page.recording()->isComparing(); }, 20000));
  spin(500);

  const auto sounds = heardSounds(capture->samples());
  std::printf("[by ear] heard:\n%s\n", describe(sounds).c_str());
  ASSERT_GE(sounds.size(), 2u) << describe(sounds);
  // The original: sentence A of the file, whole.
  EXPECT_TRUE(sounds[0].isTone(hzA(0))) << describe(sounds);
  EXPECT_NEAR(sounds[0].lengthMs, kToneMs, kToneMs * 0.05) << describe(sounds);
  // Then the learner's voice: speech, not a tone of any file, over a second long.
  double spoken = 0;
  for (std::size_t i = 1; i < sounds.size(); ++i) {
    EXPECT_LT(sounds[i].steady, 0.8) << "a tone after the original:\n" << describe(sounds);
    if (sounds[i].startMs > sounds[0].startMs) spoken = sounds[i].startMs + sounds[i].lengthMs - sounds[1].startMs;
  }
  EXPECT_GT(spoken, 1000) << describe(sounds);
  EXPECT_EQ(statuses, (QStringList{"对比：原声", "对比：我的录音", ""}));
  EXPECT_EQ(page.fileIndex(), 0);
}

}  // namespace
}  // namespace sonavi::test
