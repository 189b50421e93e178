// The shadowing check: the learner's recording of one sentence (a short PCM WAV), recognised by the
// service's recogniser and answered as the words heard with their times, so that the app can show
// which words of the sentence were said and how fast. It is recognition, paid for as recognition
// is: one point per started 6 seconds of the recording, given back when the recognition fails.
// A few checks run at once; the others wait their turn a little and are then told to try again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "points/points_ledger.h"
#include "recognition/recogniser.h"

namespace sonavi::service {

class ShadowingCheck {
 public:
  // A sentence said after the original: 20 s of 48 kHz mono 16-bit samples fit.
  static constexpr std::size_t kMaxBytes = 2 * 1024 * 1024;
  static constexpr double kMaxSeconds = 20;
  static constexpr double kMinSeconds = 0.3;

  ShadowingCheck(PointsLedger& ledger, Recogniser& recogniser, std::string scratchDir, int atOnce = 1,
                 std::chrono::milliseconds longestWait = std::chrono::seconds(20));

  // {"text", "words": [{"text", "startTime", "endTime"}] (milliseconds into the recording),
  // "durationMs", "cost", "balance"}. Throws ApiError for a recording that is no PCM WAV, too
  // long, too short or too large, a balance too small, a busy service and a failed recognition.
  Json check(const std::string& accountId, const std::string& wav);

 private:
  // Waits for a free place; false when none came in time.
  bool _enter();
  void _leave();

  PointsLedger& _ledger;
  Recogniser& _recogniser;
  const std::string _scratchDir;
  const int _atOnce;
  const std::chrono::milliseconds _longestWait;
  std::mutex _mutex;
  std::condition_variable _freed;
  int _running = 0;
};

}  // namespace sonavi::service
