#include "recognition/speech_levels.h"

#include <algorithm>
#include <cmath>

namespace sonavi::service {

namespace {

constexpr int kSamplesPerFrame = 160;  // 10 ms at 16 kHz
constexpr int64_t kMostShiftFrames = 30;

}  // namespace

void SpeechLevels::add(std::span<const int16_t> samples) {
  for (const int16_t sample : samples) {
    const double v = sample / 32768.0;
    _sum += v * v;
    if (++_inFrame == kSamplesPerFrame) {
      const double mean = _sum / kSamplesPerFrame;
      _levels.push_back(mean > 1e-10 ? 10.0 * std::log10(mean) : -100.0);
      _sum = 0;
      _inFrame = 0;
    }
  }
}

double SpeechLevels::_threshold() const {
  // Silence is what lies near the quietest tenth of the frames; speech is well above it. The
  // threshold lies a third of the way from the floor to the level of the loud frames, and at
  // least 12 dB above the floor.
  if (_levels.empty()) return 0;
  std::vector<double> sorted = _levels;
  std::sort(sorted.begin(), sorted.end());
  const double floor = std::max(sorted[sorted.size() / 10], -80.0);
  const double loud = sorted[sorted.size() * 9 / 10];
  return std::max(floor + 12.0, floor + (loud - floor) / 3.0);
}

bool SpeechLevels::_voiced(int64_t frame, double threshold) const {
  return frame >= 0 && frame < static_cast<int64_t>(_levels.size()) && _levels[static_cast<std::size_t>(frame)] >= threshold;
}

void SpeechLevels::snap(std::vector<TimedSentence>& sentences) const {
  if (_levels.empty()) return;
  const double threshold = _threshold();
  const auto frames = static_cast<int64_t>(_levels.size());
  int64_t previousEnd = 0;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    TimedSentence& s = sentences[i];
    const int64_t nextStart = i + 1 < sentences.size() ? sentences[i + 1].startMs : frames * kFrameMs;
    // Start: the first voiced frame of the speech it lies in, or the first after it.
    int64_t f = std::clamp<int64_t>(s.startMs / kFrameMs, 0, frames - 1);
    const int64_t lowest = std::max(previousEnd / kFrameMs, f - kMostShiftFrames);
    if (_voiced(f, threshold)) {
      while (f - 1 >= lowest && _voiced(f - 1, threshold)) --f;
    } else {
      int64_t g = f;
      while (g < f + kMostShiftFrames && g < frames && !_voiced(g, threshold)) ++g;
      if (_voiced(g, threshold)) f = g;
    }
    int64_t start = std::max(previousEnd, f * kFrameMs);
    // End: just after the last voiced frame of the speech it lies in, or the last before it.
    int64_t e = std::clamp<int64_t>((s.endMs - 1) / kFrameMs, 0, frames - 1);
    const int64_t highest = std::min(nextStart / kFrameMs - 1, e + kMostShiftFrames);
    if (_voiced(e, threshold)) {
      while (e + 1 <= highest && _voiced(e + 1, threshold)) ++e;
    } else {
      int64_t g = e;
      while (g > e - kMostShiftFrames && g > start / kFrameMs && !_voiced(g, threshold)) --g;
      if (_voiced(g, threshold)) e = g;
    }
    int64_t end = (e + 1) * kFrameMs;
    if (end <= start) {
      start = s.startMs;
      end = s.endMs;
    }
    s.startMs = start;
    s.endMs = end;
    if (!s.words.empty()) {
      s.words.front().startMs = start;
      s.words.back().endMs = end;
      for (auto& w : s.words) {
        w.startMs = std::clamp(w.startMs, start, end);
        w.endMs = std::clamp(w.endMs, w.startMs, end);
      }
    }
    previousEnd = end;
  }
}

}  // namespace sonavi::service
