/*
 * Keeps the place in a run of sentences as a phase, a sentence index and a pass number, and
 * answers each event with an Action. startAt() opens a sentence at pass 1, passEnded() repeats it
 * or picks what follows the last pass, and goOn() moves ahead, wraps or finishes. Events that
 * don't fit the phase get an empty Action and change nothing.
 */
#include "screens/player/drill/sentence_drill.h"

#include <algorithm>
#include <cmath>

namespace sonavi {

void SentenceDrill::setModes(const TrainingModes& modes, double chosenSpeed) {
  _modes = modes;
  _chosenSpeed = chosenSpeed;
}

void SentenceDrill::setSpans(std::vector<Span> spans) {
  _spans = std::move(spans);
  // The place is an index, so going from 5 spans to 3 while at index 3 stops the drill; the idle
  // -1 passes the test untouched.
  if (_sentence >= static_cast<int>(_spans.size())) stop();
}

void SentenceDrill::stop() {
  _phase = Phase::idle;
  _sentence = -1;
  _pass = 0;
}

SentenceDrill::Action SentenceDrill::play() const {
  Action a;
  a.kind = Action::Kind::play;
  a.sentence = _sentence;
  a.pass = _pass;
  a.speed = _modes.speedOfPass(_pass, _chosenSpeed);
  return a;
}

std::int64_t SentenceDrill::lengthMs(int sentence) const {
  const Span& s = _spans[static_cast<std::size_t>(sentence)];
  return std::max<std::int64_t>(0, s.endMs - s.startMs);
}

SentenceDrill::Action SentenceDrill::startAt(int sentence) {
  if (_spans.empty()) {
    stop();
    return {};
  }
  _sentence = std::clamp(sentence, 0, static_cast<int>(_spans.size()) - 1);
  _pass = 1;
  _phase = Phase::playing;
  return play();
}

SentenceDrill::Action SentenceDrill::passEnded() {
  if (_phase != Phase::playing) return {};
  // With repeats at 3, passes 1 and 2 play again and pass 3 falls through. kEndless is 0, which no
  // pass is below, so it needs its own test.
  if (_modes.repeats == TrainingModes::kEndless || _pass < _modes.repeats) {
    ++_pass;
    return play();
  }
  if (!_modes.autoPause && !_modes.dictation) return goOn();
  Action a;
  a.sentence = _sentence;
  a.pass = _pass;
  if (_modes.dictation) {
    // Dictation waits for the answer, whatever the gap.
    _phase = Phase::answering;
    a.kind = Action::Kind::answer;
  } else if (_modes.gapFactor > 0) {
    _phase = Phase::countdown;
    a.kind = Action::Kind::countdown;
    // The gap matches the sentence as it was just heard, at its pass's speed.
    const double speed = std::max(0.1, _modes.speedOfPass(_pass, _chosenSpeed));
    // A 3000 ms sentence with factor 1.5, heard at 0.75, waits 3000 × 1.5 / 0.75 = 6000 ms. The
    // 0.1 floor keeps the divisor above zero.
    a.waitMs = std::llround(static_cast<double>(lengthMs(_sentence)) * _modes.gapFactor / speed);
  } else {
    _phase = Phase::waiting;
    a.kind = Action::Kind::wait;
  }
  return a;
}

SentenceDrill::Action SentenceDrill::goOn() {
  if (_phase == Phase::idle || _spans.empty()) return {};
  if (_phase == Phase::finished) return startAt(0);
  if (_sentence + 1 < static_cast<int>(_spans.size())) return startAt(_sentence + 1);
  if (_wraps) return startAt(0);
  _phase = Phase::finished;
  Action a;
  a.kind = Action::Kind::finish;
  a.sentence = _sentence;
  a.pass = _pass;
  return a;
}

SentenceDrill::Action SentenceDrill::replay() {
  if (_phase == Phase::idle || _sentence < 0) return {};
  _phase = Phase::playing;
  return play();
}

QString SentenceDrill::passText() const {
  if (_phase == Phase::idle || _sentence < 0 || _modes.repeats == 1) return {};
  if (_modes.repeats == TrainingModes::kEndless) return QStringLiteral("第 %1 遍").arg(_pass);
  return QStringLiteral("第 %1/%2 遍").arg(_pass).arg(_modes.repeats);
}

}  // namespace sonavi
