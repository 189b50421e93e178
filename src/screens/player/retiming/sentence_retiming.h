#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/sentence.h"

namespace sonavi {

// Fixes a file's badly timed sentences: moves one sentence's start or end,
// shifts every sentence by an offset, and undoes the last changes. Every
// change goes to the records with a new updatedAt (so sync carries it,
// undoing included) through the given save.
class SentenceRetiming {
 public:
  static constexpr std::int64_t kStepMs = 100;
  static constexpr std::size_t kUndoDepth = 50;
  using Save = std::function<void(const std::vector<std::shared_ptr<Sentence>>&)>;

  explicit SentenceRetiming(Save save) : _saveSentences(std::move(save)) {}

  // A start stays between 0 and its end; an end never comes before its
  // start. Neighbours may overlap. Whether anything changed.
  bool moveStart(const std::shared_ptr<Sentence>& sentence, std::int64_t deltaMs);
  bool moveEnd(const std::shared_ptr<Sentence>& sentence, std::int64_t deltaMs);
  // Moves every sentence by offsetMs, no earlier than the file's start: the
  // offset applied (0: nothing changed).
  std::int64_t shiftAll(const std::vector<std::shared_ptr<Sentence>>& sentences, std::int64_t offsetMs);
  // Puts back the times before the last change; whether there was one.
  bool undo();
  bool canUndo() const { return !_undo.empty(); }
  // Another file: nothing to undo.
  void clear() { _undo.clear(); }

 private:
  struct Before {
    std::shared_ptr<Sentence> sentence;
    double startTime;
    double endTime;
    DateTime updatedAt;
  };
  // Saves the sentences changed since before; a save that fails puts the
  // sentences back as they were and throws.
  void _save(const std::vector<Before>& before);
  void _apply(std::vector<Before> before);

  Save _saveSentences;
  std::vector<std::vector<Before>> _undo;
};

}  // namespace sonavi
