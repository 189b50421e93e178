#include "screens/player/sentence_locator.h"

#include <algorithm>

namespace sonavi {

SentenceLocator::SentenceLocator(std::vector<Span> sortedSpans) : _spans(std::move(sortedSpans)) {
  const std::size_t n = _spans.size();
  _maxEndUpTo.resize(n);
  _minEndFrom.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    _maxEndUpTo[i] = i == 0 ? _spans[i].end : std::max(_maxEndUpTo[i - 1], _spans[i].end);
  }
  for (std::size_t i = n; i-- > 0;) {
    _minEndFrom[i] = i + 1 == n ? _spans[i].end : std::min(_minEndFrom[i + 1], _spans[i].end);
  }
}

int SentenceLocator::indexAt(double p) const {
  const int n = size();
  if (n == 0) return -1;
  // Sentences that have started: [0, started).
  const auto startedEnd =
      std::upper_bound(_spans.begin(), _spans.end(), p, [](double value, const Span& s) { return value < s.start; });
  const int started = static_cast<int>(startedEnd - _spans.begin());
  // The first sentence whose end lies after p is the first where the running
  // largest end passes p; it holds p when it has started.
  const auto firstOpen = std::upper_bound(_maxEndUpTo.begin(), _maxEndUpTo.end(), p);
  const int open = static_cast<int>(firstOpen - _maxEndUpTo.begin());
  if (open < started) return open;
  // No sentence holds p: the last one that has ended is the one before the
  // first index from which every sentence ends after p.
  const auto allOpenFrom = std::upper_bound(_minEndFrom.begin(), _minEndFrom.end(), p);
  const int lastEnded = static_cast<int>(allOpenFrom - _minEndFrom.begin()) - 1;
  if (lastEnded < 0) return 0;
  return lastEnded == n - 1 ? lastEnded : lastEnded + 1;
}

bool SentenceLocator::isInside(int index, double p) const {
  if (index < 0 || index >= size()) return false;
  const Span& s = _spans[static_cast<std::size_t>(index)];
  return s.start <= p && p < s.end;
}

}  // namespace sonavi
