#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "screens/player/drill/training_modes.h"

namespace sonavi {

// Drills a file's sentences one at a time under the training modes: plays a
// sentence as a clip, plays it again for each repeat (slower passes first on
// a speed ladder), then stops, counts down, or goes on to the next one. It
// only decides; the player screen carries out what it answers.
class SentenceDrill {
 public:
  struct Span {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
  };
  enum class Phase {
    idle,       // not started
    playing,    // a pass of the sentence plays (or the learner paused it)
    waiting,    // stopped after the sentence until the learner goes on
    countdown,  // stopped after the sentence, going on by itself
    answering,  // stopped after the sentence while the learner types it
    finished,   // the file's last sentence is done
  };
  // What the screen does next.
  struct Action {
    enum class Kind {
      none,       // nothing to do
      play,       // play sentence's clip at speed
      wait,       // stay paused at the sentence's end
      countdown,  // stay paused for waitMs, then call goOn()
      answer,     // stay paused: the learner types what was heard
      finish,     // stay paused: the file is done
    };
    Kind kind = Kind::none;
    int sentence = -1;
    int pass = 0;
    double speed = 1.0;
    std::int64_t waitMs = 0;
    bool operator==(const Action&) const = default;
  };

  SentenceDrill() = default;
  explicit SentenceDrill(std::vector<Span> spans) : _spans(std::move(spans)) {}

  // The modes and the speed the learner chose; the drill's place is kept.
  void setModes(const TrainingModes& modes, double chosenSpeed);
  const TrainingModes& modes() const { return _modes; }
  // The file's sentences changed (reloaded, retimed): back to idle when the
  // current one is gone.
  void setSpans(std::vector<Span> spans);
  // Whether a file's last sentence starts the file over instead of finishing.
  void setWrapsAround(bool wraps) { _wraps = wraps; }

  // Pass 1 of a sentence (clamped to the file's sentences).
  Action startAt(int sentence);
  // The pass that played has reached the sentence's end.
  Action passEnded();
  // The learner goes on (Space, →) or the countdown ran out: the next
  // sentence, or the end of the file.
  Action goOn();
  // The current sentence is now at this index (its file was re-sorted);
  // the phase and the pass stay.
  void follow(int sentence) {
    if (_phase != Phase::idle && sentence >= 0 && sentence < static_cast<int>(_spans.size())) _sentence = sentence;
  }
  // The current sentence again, its pass count unchanged (R).
  Action replay();
  // A countdown waits for the learner instead (the learner is busy with
  // something else, such as recording).
  void hold() {
    if (_phase == Phase::countdown) _phase = Phase::waiting;
  }
  void stop();

  Phase phase() const { return _phase; }
  int sentence() const { return _sentence; }
  int pass() const { return _pass; }
  // "第 2/3 遍", "第 4 遍" when endless; empty with one pass.
  QString passText() const;

 private:
  Action play() const;
  std::int64_t lengthMs(int sentence) const;

  std::vector<Span> _spans;
  TrainingModes _modes;
  double _chosenSpeed = 1.0;
  bool _wraps = false;
  Phase _phase = Phase::idle;
  int _sentence = -1;
  int _pass = 0;
};

}  // namespace sonavi
