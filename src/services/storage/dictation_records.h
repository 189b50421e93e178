#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace sonavi {

class Box;

// How a sentence went in dictation on this device: how many answers were
// checked and the best share of its words heard right (0 to 1).
struct DictationScore {
  std::int64_t attempts = 0;
  double best = 0;
  bool operator==(const DictationScore&) const = default;
};

// The dictation scores of this device, one entry per sentence id in the
// "dictation_results" box ({"attempts": n, "best": share}). Never synced.
class DictationRecords {
 public:
  explicit DictationRecords(Box& box) : _box(box) {}

  // None when the sentence was never checked (or its entry is unreadable).
  std::optional<DictationScore> get(const QString& sentenceId) const;
  // One more checked answer with this share; the score as stored now.
  DictationScore record(const QString& sentenceId, double share);
  void remove(const QString& sentenceId);
  // How many of these sentences have a score.
  int countScored(const std::vector<QString>& sentenceIds) const;

 private:
  Box& _box;
};

}  // namespace sonavi
