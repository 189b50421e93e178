/*
 * Changes sentence times in place, stores them and keeps the earlier values for undoing. A change
 * notes the old times first, then writes the new ones, then saves; a failed save puts the old ones
 * back and throws on, so memory and history stay as they were. Undoing takes the same path with
 * the roles of old and new exchanged.
 */
#include "screens/player/retiming/sentence_retiming.h"

#include <algorithm>

#include "utils/date_utils.h"

namespace sonavi {

// Expects the new times already written and `before` to hold the ones to return to.
void SentenceRetiming::_save(const std::vector<Before>& before) {
  std::vector<std::shared_ptr<Sentence>> changed;
  changed.reserve(before.size());
  for (const Before& b : before) {
    b.sentence->updatedAt = AppDateUtils::changeTime(b.sentence->updatedAt);
    changed.push_back(b.sentence);
  }
  try {
    _saveSentences(changed);
  } catch (...) {
    for (const Before& b : before) {
      b.sentence->startTime = b.startTime;
      b.sentence->endTime = b.endTime;
      b.sentence->updatedAt = b.updatedAt;
    }
    throw;
  }
}

// Joins the history only once saved; beyond kUndoDepth the oldest change is forgotten.
void SentenceRetiming::_apply(std::vector<Before> before) {
  _save(before);
  _undo.push_back(std::move(before));
  if (_undo.size() > kUndoDepth) _undo.erase(_undo.begin());
}

bool SentenceRetiming::moveStart(const std::shared_ptr<Sentence>& s, std::int64_t deltaMs) {
  if (!s) return false;
  // The inner max keeps the upper limit from falling below 0, as clamp requires. A start at 30
  // moved by -50 stops at 0.
  const double start = std::clamp(s->startTime + static_cast<double>(deltaMs), 0.0, std::max(0.0, s->endTime));
  if (start == s->startTime) return false;
  Before before{s, s->startTime, s->endTime, s->updatedAt};
  s->startTime = start;
  _apply({before});
  return true;
}

bool SentenceRetiming::moveEnd(const std::shared_ptr<Sentence>& s, std::int64_t deltaMs) {
  if (!s) return false;
  const double end = std::max(s->startTime, s->endTime + static_cast<double>(deltaMs));
  if (end == s->endTime) return false;
  Before before{s, s->startTime, s->endTime, s->updatedAt};
  s->endTime = end;
  _apply({before});
  return true;
}

std::int64_t SentenceRetiming::shiftAll(const std::vector<std::shared_ptr<Sentence>>& sentences,
                                        std::int64_t offsetMs) {
  if (sentences.empty() || offsetMs == 0) return 0;
  // The earliest start limits a shift back: at 300 ms, -500 becomes -300 for all. A fraction is
  // cut towards zero, so 300.7 also gives -300 and stays within the file.
  double earliest = sentences.front()->startTime;
  for (const auto& s : sentences) earliest = std::min(earliest, s->startTime);
  // No sentence moves before the file's start, and none changes its length.
  const auto offset = static_cast<std::int64_t>(std::max(static_cast<double>(offsetMs), -std::max(0.0, earliest)));
  if (offset == 0) return 0;
  std::vector<Before> before;
  before.reserve(sentences.size());
  for (const auto& s : sentences) {
    before.push_back({s, s->startTime, s->endTime, s->updatedAt});
    s->startTime += static_cast<double>(offset);
    s->endTime += static_cast<double>(offset);
  }
  _apply(std::move(before));
  return offset;
}

bool SentenceRetiming::undo() {
  if (_undo.empty()) return false;
  // A reference into the history, valid until pop_back; that comes after the save, so a failed
  // undo can be tried again.
  const std::vector<Before>& last = _undo.back();
  // The times now, to put back should the save fail.
  std::vector<Before> now;
  now.reserve(last.size());
  for (const Before& b : last) now.push_back({b.sentence, b.sentence->startTime, b.sentence->endTime, b.sentence->updatedAt});
  for (const Before& b : last) {
    b.sentence->startTime = b.startTime;
    b.sentence->endTime = b.endTime;
  }
  // A new updatedAt, forward in time, or sync would keep the undone times
  // elsewhere. A failed save puts the times of now back.
  _save(now);
  _undo.pop_back();
  return true;
}

}  // namespace sonavi
