/*
 * Groups short sentences into units and finds where playback may jump over silence. The
 * constructor builds the units, the map from sentence to unit, and a running latest end in one go,
 * and the lookups only read them. Units serve stepping, whereas skipTarget() works on the original
 * sentences, so a gap inside a merged unit can still be skipped.
 */
#include "screens/player/sentence_units.h"

#include <algorithm>

namespace sonavi {

namespace {

// Not worth a seek: the next sentence is about to start anyway.
constexpr std::int64_t kNearEnoughMs = 300;

}  // namespace

SentenceUnits::SentenceUnits(const std::vector<SentenceDrill::Span>& spans, std::int64_t minMs) : _sentences(spans) {
  _unitOfSentence.assign(spans.size(), -1);
  _endSoFar.reserve(spans.size());
  std::int64_t latest = 0;
  for (const auto& s : spans) {
    // Ends of 5000, 3000 and 7000 give 5000, 5000 and 7000: a long sentence that overlaps later
    // ones still counts as sounding.
    latest = std::max(latest, s.endMs);
    _endSoFar.push_back(latest);
  }
  const int n = static_cast<int>(spans.size());
  for (int i = 0; i < n;) {
    Unit u{i, i, spans[static_cast<std::size_t>(i)].startMs, spans[static_cast<std::size_t>(i)].endMs};
    // Length runs from the first start to the latest end, gaps included. With minMs at 3000,
    // sentences 0–1000, 1200–2000 and 2500–4000 grow to 2000 and then 4000 ms, making one unit.
    // The last unit may stay short, as nothing follows it to merge.
    while (u.endMs - u.startMs < minMs && u.last + 1 < n) {
      ++u.last;
      u.endMs = std::max(u.endMs, spans[static_cast<std::size_t>(u.last)].endMs);
    }
    // Runs before the push, while the size still equals the index this unit is about to get.
    for (int k = u.first; k <= u.last; ++k) _unitOfSentence[static_cast<std::size_t>(k)] = static_cast<int>(_units.size());
    _units.push_back(u);
    i = u.last + 1;
  }
}

std::vector<SentenceDrill::Span> SentenceUnits::spans() const {
  std::vector<SentenceDrill::Span> out;
  out.reserve(_units.size());
  for (const Unit& u : _units) out.push_back({u.startMs, u.endMs});
  return out;
}

int SentenceUnits::unitOf(int sentence) const {
  if (sentence < 0 || sentence >= static_cast<int>(_unitOfSentence.size())) return -1;
  return _unitOfSentence[static_cast<std::size_t>(sentence)];
}

std::optional<std::int64_t> SentenceUnits::skipTarget(std::int64_t positionMs, std::int64_t minGapMs) const {
  if (_sentences.empty()) return std::nullopt;
  // The last sentence that starts at or before the position.
  const auto after = std::upper_bound(_sentences.begin(), _sentences.end(), positionMs,
                                      [](std::int64_t p, const SentenceDrill::Span& s) { return p < s.startMs; });
  const auto next = static_cast<std::size_t>(after - _sentences.begin());
  if (next >= _sentences.size()) return std::nullopt;  // after the last line: left as it is
  const std::int64_t nextStart = _sentences[next].startMs;
  const std::int64_t gapStart = next == 0 ? 0 : _endSoFar[next - 1];
  // The whole gap is measured, not what is left of it. With speech ending at 2000, the next start
  // at 5000 and minGapMs at 1000, position 3000 jumps to 5000, 1500 is still speech, and 4700 is
  // too close to be worth a seek.
  if (positionMs < gapStart || nextStart - gapStart <= minGapMs) return std::nullopt;
  if (nextStart - positionMs <= kNearEnoughMs) return std::nullopt;
  return nextStart;
}

}  // namespace sonavi
