/*
 * Estimates the playback position between the player's reports by adding the time elapsed since
 * the last one, scaled by speed, while a timer signals ticks during play.
 */
#include "screens/player/progress_clock.h"

#include <algorithm>
#include <cmath>

namespace sonavi {

ProgressClock::ProgressClock(QObject* parent) : QObject(parent) {
  _tick.setInterval(kTickMs);
  _tick.setTimerType(Qt::PreciseTimer);
  connect(&_tick, &QTimer::timeout, this, &ProgressClock::ticked);
  _sinceReport.start();
}

void ProgressClock::reported(std::int64_t positionMs) {
  _reportedMs = positionMs;
  _sinceReport.restart();
}

void ProgressClock::setPlaying(bool playing) {
  if (_playing == playing) return;
  _playing = playing;
  // Without this restart, time spent paused would count as played.
  _sinceReport.restart();
  if (playing) {
    _tick.start();
  } else {
    _tick.stop();
  }
}

std::int64_t ProgressClock::positionMs() const {
  if (!_playing) return _reportedMs;
  const double played = static_cast<double>(_sinceReport.elapsed()) * std::max(0.0, _speed);
  // A report of 5000 and 200 ms at 1.5x give 5300, or 5000 + kMostAheadMs if that is less.
  return _reportedMs + std::min(kMostAheadMs, static_cast<std::int64_t>(std::llround(played)));
}

}  // namespace sonavi
