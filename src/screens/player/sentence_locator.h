#pragma once

#include <QList>
#include <vector>

namespace sonavi {

// Finds the sentence to highlight at a play position, over sentences sorted
// by start time (milliseconds). The sentence under the position wins, the
// earliest-starting one where sentences overlap; in a gap the upcoming
// sentence is already shown; after the last sentence the last one stays;
// before the first sentence it is the first. Each lookup is a binary search.
class SentenceLocator {
 public:
  struct Span {
    double start = 0;
    double end = 0;
  };

  SentenceLocator() = default;
  explicit SentenceLocator(std::vector<Span> sortedSpans);

  bool isEmpty() const { return _spans.empty(); }
  int size() const { return static_cast<int>(_spans.size()); }
  // The index to highlight at `positionMs`; -1 without sentences.
  int indexAt(double positionMs) const;
  // Whether `positionMs` lies inside the sentence found (else a gap or an end).
  bool isInside(int index, double positionMs) const;

 private:
  std::vector<Span> _spans;
  std::vector<double> _maxEndUpTo;   // largest end among spans 0..i
  std::vector<double> _minEndFrom;   // smallest end among spans i..n-1
};

}  // namespace sonavi
