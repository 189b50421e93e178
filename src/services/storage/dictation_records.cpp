/*
 * Keeps one small map per sentence in a box and checks its shape on every read, so a record made
 * after an unreadable entry starts again from zero attempts.
 */
#include "services/storage/dictation_records.h"

#include <algorithm>
#include <cmath>

#include "store/box.h"

namespace sonavi {

namespace {

const QString kAttempts = QStringLiteral("attempts");
const QString kBest = QStringLiteral("best");

std::optional<Value> field(const ValueMap& map, const QString& name) {
  for (const auto& [key, value] : map) {
    if (key.isText() && key.toText() == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DictationScore> DictationRecords::get(const QString& sentenceId) const {
  const Value v = _box.get(sentenceId);
  if (!v.isMap()) return std::nullopt;
  const std::optional<Value> attempts = field(v.toMap(), kAttempts);
  const std::optional<Value> best = field(v.toMap(), kBest);
  // Without a whole attempt count of at least 1 the entry counts as absent; a missing or
  // non-finite best only leaves that share at 0.
  if (!attempts || !attempts->isInt() || attempts->toInt() < 1) return std::nullopt;
  DictationScore score;
  score.attempts = attempts->toInt();
  if (best && best->isReal() && std::isfinite(best->toReal())) score.best = std::clamp(best->toReal(), 0.0, 1.0);
  return score;
}

DictationScore DictationRecords::record(const QString& sentenceId, double share) {
  DictationScore score = get(sentenceId).value_or(DictationScore{});
  ++score.attempts;
  // The best share never falls: a stored 0.6 and a new 0.4 keep 0.6. The finite test comes first
  // because clamping does not remove NaN.
  score.best = std::max(score.best, std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0));
  _box.put(sentenceId, Value(ValueMap{{Value(kAttempts), Value(score.attempts)}, {Value(kBest), Value(score.best)}}));
  return score;
}

void DictationRecords::remove(const QString& sentenceId) {
  if (!_box.get(sentenceId).isNull()) _box.deleteKey(sentenceId);
}

int DictationRecords::countScored(const std::vector<QString>& sentenceIds) const {
  return static_cast<int>(
      std::count_if(sentenceIds.begin(), sentenceIds.end(), [this](const QString& id) { return get(id).has_value(); }));
}

}  // namespace sonavi
