// How playback ends on the real engine: short clips, clips under a loop
// mode, and the positions reported near the end of a file.
#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "mpv_engine_fixture.h"
#include "services/audio/audio_service.h"

namespace sonavi::test {
namespace {

using namespace std::chrono_literals;

class MpvPlaybackEndTest : public MpvEngineFixture {};

// ----- resume on a clip that ends at once -----

struct ShortClip {
  int startMs;
  int endMs;
};

void PrintTo(const ShortClip& c, std::ostream* os) { *os << c.startMs << "-" << c.endMs << " ms"; }

class MpvShortClipTest : public MpvEngineFixture, public ::testing::WithParamInterface<ShortClip> {};

TEST_P(MpvShortClipTest, ResumeCompletesNoLaterThanTheClipsEnd) {
  AudioService audio(silentPlayer());
  ASSERT_TRUE(await(audio.setAudioSource(files().tone2, QStringLiteral("clip"))));
  const auto [startMs, endMs] = GetParam();
  await(audio.player().setClip(Micros(startMs * 1000), Micros(endMs * 1000)));

  bool resumed = false;
  std::optional<bool> resumedByTheTurnAfterCompletion;
  QElapsedTimer wall;
  qint64 completedAtMs = -1;
  auto sub = audio.playerStateStream().listen([&](const PlayerState& s) {
    if (s.processingState != ProcessingState::completed || completedAtMs >= 0) return;
    completedAtMs = wall.elapsed();
    // The engine resumes waiters in the same batch of events that shows the
    // end, so by the next turn of the event loop resume() has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { resumedByTheTurnAfterCompletion = resumed; }, Qt::QueuedConnection);
  });
  spin(0);
  auto resumeTask = [&]() -> QCoro::Task<> {
    co_await audio.resume();
    resumed = true;
  };
  wall.start();
  await(resumeTask());
  const qint64 resumeMs = wall.elapsed();
  ASSERT_TRUE(spinUntil([&] { return resumedByTheTurnAfterCompletion.has_value(); }, 15000));
  std::printf("[ measured ] clip %d-%d ms: resume() returned after %lld ms, completed at %lld ms\n", startMs, endMs,
              static_cast<long long>(resumeMs), static_cast<long long>(completedAtMs));
  EXPECT_TRUE(*resumedByTheTurnAfterCompletion);
  EXPECT_EQ(audio.player().playerState().processingState, ProcessingState::completed);
}

INSTANTIATE_TEST_SUITE_P(Clips, MpvShortClipTest,
                         ::testing::Values(ShortClip{300, 800}, ShortClip{1000, 1500}, ShortClip{200, 1100},
                                           ShortClip{1500, 1600}, ShortClip{600, 700}),
                         [](const ::testing::TestParamInfo<ShortClip>& info) {
                           return "from" + std::to_string(info.param.startMs) + "to" +
                                  std::to_string(info.param.endMs);
                         });

// ----- a clip under a loop mode -----

struct ClipUnderLoop {
  const char* name;
  LoopMode mode;
  bool modeAfterClip;  // the loop mode is set after the clip
};

void PrintTo(const ClipUnderLoop& c, std::ostream* os) { *os << c.name; }

class MpvClipLoopTest : public MpvEngineFixture, public ::testing::WithParamInterface<ClipUnderLoop> {};

// A clip plays its range once and completes, whatever the loop mode: the
// review screen plays its sentences as clips on the player whose loop mode
// the player screen set, and waits for "completed".
TEST_P(MpvClipLoopTest, ClipPlaysItsRangeOnceThenTheModeAppliesAgain) {
  const auto& c = GetParam();
  AudioService audio(silentPlayer());
  ASSERT_TRUE(await(audio.setAudioSource(files().tone2, QStringLiteral("clip"))));
  if (!c.modeAfterClip) await(audio.player().setLoopMode(c.mode));
  await(audio.player().setClip(Micros(1'000'000), Micros(1'300'000)));
  if (c.modeAfterClip) await(audio.player().setLoopMode(c.mode));
  EXPECT_EQ(audio.player().loopMode(), c.mode);

  std::vector<Micros> positions;
  auto posSub = audio.positionStream().listen([&](const Micros& p) { positions.push_back(p); });
  spin(0);
  positions.clear();
  await(audio.resume());
  ASSERT_TRUE(waitForState(audio.player(), ProcessingState::completed, 15000));
  ASSERT_FALSE(positions.empty());
  const auto [lowest, highest] = std::minmax_element(positions.begin(), positions.end());
  EXPECT_GE(*lowest, 950ms) << "never before the clip";
  EXPECT_LE(*highest, 1350ms) << "never after the clip";
  EXPECT_FALSE(audio.isPlaying());
  EXPECT_EQ(audio.player().loopMode(), c.mode) << "the mode is kept";

  // Without the clip the mode loops the file again.
  await(audio.player().setClip(std::nullopt, std::nullopt));
  bool completed = false;
  bool restarted = false;
  Micros last{0};
  auto stateSub = audio.playerStateStream().listen(
      [&](const PlayerState& s) { completed = completed || s.processingState == ProcessingState::completed; });
  posSub = audio.positionStream().listen([&](const Micros& p) {
    if (p + 300ms < last) restarted = true;
    last = p;
  });
  spin(0);
  completed = false;
  await(audio.resume());
  EXPECT_TRUE(spinUntil([&] { return restarted || completed; }, 15000));
  EXPECT_TRUE(restarted);
  EXPECT_FALSE(completed);
}

INSTANTIATE_TEST_SUITE_P(Modes, MpvClipLoopTest,
                         ::testing::Values(ClipUnderLoop{"one", LoopMode::one, false},
                                           ClipUnderLoop{"all", LoopMode::all, false},
                                           ClipUnderLoop{"oneSetAfterTheClip", LoopMode::one, true}),
                         [](const ::testing::TestParamInfo<ClipUnderLoop>& info) { return std::string(info.param.name); });

// ----- end of a file -----

// The position follows what has been played up to the very end: it never
// runs ahead of the time since play was asked for (a loaded machine only
// makes it lag), and it reaches the end with "completed".
TEST_F(MpvPlaybackEndTest, PositionNeverRunsAheadOfPlaybackNearTheEnd) {
  AudioService audio(silentPlayer());
  for (const QString& file : {files().tone2, files().speech, files().speechMp3}) {
    const auto d = await(audio.setAudioSource(file, QStringLiteral("end")));
    ASSERT_TRUE(d);
    std::vector<std::pair<qint64, Micros>> samples;
    QElapsedTimer wall;
    qint64 completedAt = -1;
    auto posSub = audio.positionStream().listen([&](const Micros& p) { samples.emplace_back(wall.elapsed(), p); });
    auto stateSub = audio.playerStateStream().listen([&](const PlayerState& s) {
      if (s.processingState == ProcessingState::completed && completedAt < 0) completedAt = wall.elapsed();
    });
    spin(0);
    samples.clear();
    completedAt = -1;
    wall.start();
    await(audio.resume());
    ASSERT_TRUE(waitForState(audio.player(), ProcessingState::completed, 15000));
    const std::string name = QFileInfo(file).fileName().toStdString();
    std::printf("[ measured ] %s: duration %.0f ms, completed at %lld ms; last positions (ms since play, position):",
                name.c_str(), d->count() / 1000.0, static_cast<long long>(completedAt));
    double mostAhead = -1e9;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double ahead = samples[i].second.count() / 1000.0 - static_cast<double>(samples[i].first);
      mostAhead = std::max(mostAhead, ahead);
      if (i + 4 >= samples.size()) {
        std::printf(" (%lld, %.1f)", static_cast<long long>(samples[i].first), samples[i].second.count() / 1000.0);
      }
    }
    std::printf("; most ahead %.1f ms\n", mostAhead);
    // With gapless output the end came 300-350 ms early and stayed there until "completed".
    EXPECT_LT(mostAhead, 150.0) << name;
    ASSERT_FALSE(samples.empty());
    EXPECT_NEAR(static_cast<double>(samples.back().second.count()), static_cast<double>(d->count()), 5000.0)
        << name << ": the last position is the end";
  }
}

}  // namespace
}  // namespace sonavi::test
