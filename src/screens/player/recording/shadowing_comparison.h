#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "models/sentence.h"
#include "screens/player/dictation/dictation_check.h"
#include "services/cloud/shadowing_service.h"

namespace sonavi {

// What a shadowing check found: the sentence's words lined up with the words
// heard in the learner's recording (as a dictation is checked), and how fast
// the learner spoke against the original. Completeness and rhythm only: the
// recogniser forgives a word said badly, so this says nothing of pronunciation.
struct ShadowingComparison {
  DictationResult words;
  // Words a minute from the first word's start to the last one's end; none
  // when too little was said to tell.
  std::optional<double> learnerRate;
  std::optional<double> originalRate;

  double completeness() const { return words.shareRight(); }
  // "跟读完整度 80%"
  QString completenessText() const;
  // "语速 132 词/分 · 原声 150 词/分 · 偏慢", or "" without both rates.
  QString rhythmText() const;
};

// The sentences are one unit (short sentences joined), in order; their word
// times give the original's rate, else their start and end times.
ShadowingComparison compareShadowing(const std::vector<const Sentence*>& unit, const ShadowingAnswer& heard);

}  // namespace sonavi
