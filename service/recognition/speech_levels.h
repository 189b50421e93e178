// The loudness of audio in frames of 10 ms, and sentence edges moved onto the silences around
// them: a recogniser's word times are those of its windows and tokens, often a little inside the
// speech or a little after it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/sentence_splitter.h"

namespace sonavi::service {

class SpeechLevels {
 public:
  static constexpr int64_t kFrameMs = 10;

  // Samples at 16 kHz, in any pieces.
  void add(std::span<const int16_t> samples);
  // The level of each whole frame, in dB below full scale (digital silence: -100).
  const std::vector<double>& levels() const { return _levels; }

  // A start moves back onto the silence before the speech it falls in (at most 300 ms), or
  // forward onto the speech when it falls in a silence (at most 300 ms); an end the same way
  // round. A sentence never starts before the one before it ends. Words keep their times, but
  // the first starts with the sentence and the last ends with it.
  void snap(std::vector<TimedSentence>& sentences) const;

 private:
  bool _voiced(int64_t frame, double threshold) const;
  double _threshold() const;

  std::vector<double> _levels;
  double _sum = 0;
  int _inFrame = 0;
};

}  // namespace sonavi::service
