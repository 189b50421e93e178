#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "screens/player/drill/sentence_drill.h"

namespace sonavi {

// The file's sentences as the player steps through them: a sentence shorter
// than the shortest the learner wants is one with the next (and so on, until
// the whole reaches that length). The stored sentences stay as they are.
class SentenceUnits {
 public:
  struct Unit {
    int first = 0;  // its first and last sentence (in start order)
    int last = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
  };

  SentenceUnits() = default;
  // spans in start order; minMs: the shortest unit (0: every sentence alone).
  SentenceUnits(const std::vector<SentenceDrill::Span>& spans, std::int64_t minMs);

  const std::vector<Unit>& units() const { return _units; }
  std::vector<SentenceDrill::Span> spans() const;
  int size() const { return static_cast<int>(_units.size()); }
  // The unit that holds a sentence (-1 for none).
  int unitOf(int sentence) const;
  const Unit& unit(int index) const { return _units[static_cast<std::size_t>(index)]; }

  // Where playback that skips the audio between sentences goes from
  // positionMs: the next sentence's start when positionMs lies in a gap
  // longer than minGapMs, or before a first sentence starting later than
  // that; none otherwise.
  std::optional<std::int64_t> skipTarget(std::int64_t positionMs, std::int64_t minGapMs) const;

 private:
  std::vector<Unit> _units;
  std::vector<int> _unitOfSentence;
  std::vector<SentenceDrill::Span> _sentences;
  std::vector<std::int64_t> _endSoFar;  // the latest end of sentences 0..i
};

}  // namespace sonavi
