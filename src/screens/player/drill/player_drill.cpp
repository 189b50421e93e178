// The player screen's training modes: sentence-by-sentence drills (auto-pause,
// a countdown to go on, repeats on a speed ladder) and blind listening.
#include "screens/player/drill/player_drill.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <exception>

#include "screens/player/dictation/player_dictation.h"
#include "services/audio/audio_service.h"
#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Players take microseconds while the drill counts in milliseconds: 1500 ms becomes 1500000.
Micros msToMicros(std::int64_t ms) { return Micros(ms * 1000); }

}  // namespace

PlayerDrill::PlayerDrill(ScreenState& screen, PlayerContext& context, PlayerDictation& dictation)
    : ScreenPart(screen), _context(context), _dictation(dictation) {
  // The timer repeats until it is stopped, so each path that ends a countdown has to stop it.
  connect(&_countdown, &QTimer::timeout, this, &PlayerDrill::_onCountdownTick);
}

QVariantMap PlayerDrill::modesToMap(const TrainingModes& m) {
  return {{QStringLiteral("autoPause"), m.autoPause},
          {QStringLiteral("gapFactor"), m.gapFactor},
          {QStringLiteral("repeats"), m.repeats},
          {QStringLiteral("ladder"), m.ladderStart.has_value()},
          {QStringLiteral("ladderStart"), m.ladderStart.value_or(0.75)},
          {QStringLiteral("ladderStep"), m.ladderStep},
          {QStringLiteral("hideEnglish"), m.hideEnglish},
          {QStringLiteral("hideChinese"), m.hideChinese},
          {QStringLiteral("dictation"), m.dictation}};
}

std::optional<TrainingModes> PlayerDrill::modesFromAnswer(const QVariant& answer) {
  if (!answer.isValid() || answer.isNull()) return std::nullopt;
  const QVariantMap map = answer.toMap();
  if (map.isEmpty()) return std::nullopt;
  TrainingModes m;
  m.autoPause = map.value(QStringLiteral("autoPause")).toBool();
  m.gapFactor = map.value(QStringLiteral("gapFactor")).toDouble();
  // A missing count means one pass. The other missing values become false or 0, and the check at
  // the end decides whether such modes are valid.
  m.repeats = map.value(QStringLiteral("repeats"), 1).toInt();
  // With the ladder off its start and step are ignored and keep their defaults, whatever the
  // dialog sent along.
  if (map.value(QStringLiteral("ladder")).toBool()) {
    m.ladderStart = map.value(QStringLiteral("ladderStart")).toDouble();
    m.ladderStep = map.value(QStringLiteral("ladderStep")).toDouble();
  }
  m.hideEnglish = map.value(QStringLiteral("hideEnglish")).toBool();
  m.hideChinese = map.value(QStringLiteral("hideChinese")).toBool();
  m.dictation = map.value(QStringLiteral("dictation")).toBool();
  // What the record would not read back is not a choice the dialog offers.
  const TrainingModes checked = TrainingModes::decode(m.encode());
  // One value that does not survive encoding and decoding refuses the whole answer, so the modes
  // in use are never replaced by half of a choice.
  if (!(checked == m)) return std::nullopt;
  return m;
}

QString PlayerDrill::drillHint() const {
  if (!drivesSentences()) return {};
  switch (_drill.phase()) {
    case SentenceDrill::Phase::waiting: return QStringLiteral("按空格或 → 继续");
    case SentenceDrill::Phase::countdown: {
      // The clock can run past the wait before the next tick arrives, so the rest is held at 0.
      // With 2340 ms left the hint reads "2.3 秒后继续".
      const std::int64_t left = std::max<std::int64_t>(0, _countdownMs - _countdownClock.elapsed());
      return QStringLiteral("%1 秒后继续").arg(QString::number(static_cast<double>(left) / 1000.0, 'f', 1));
    }
    case SentenceDrill::Phase::finished: return QStringLiteral("本文件已练完，按空格从头再来");
    case SentenceDrill::Phase::answering:  // the dictation field says what to do
    case SentenceDrill::Phase::idle:
    case SentenceDrill::Phase::playing: break;
  }
  return {};
}

double PlayerDrill::playingSpeed(double chosenSpeed) const {
  // A drill's pass plays at its own speed on a ladder, and the player stays
  // at it while the drill waits after the pass.
  return active() ? _modes.speedOfPass(_drill.pass(), chosenSpeed) : chosenSpeed;
}

// --- what the page tells it ---

void PlayerDrill::loadModes(const TrainingModes& modes, double chosenSpeed, bool wrapsAround) {
  _modes = modes;
  _chosenSpeed = chosenSpeed;
  // The modes and the speed go to the drill together, since a ladder's passes are worked out with
  // the chosen speed. Nothing starts to play here.
  _drill.setModes(_modes, _chosenSpeed);
  _drill.setWrapsAround(wrapsAround);
  _dictation.setEnabled(_modes.dictation);
  emit modesChanged();
}

void PlayerDrill::setChosenSpeed(double speed) {
  _chosenSpeed = speed;
  _drill.setModes(_modes, _chosenSpeed);
}

void PlayerDrill::sentencesReloaded() {
  // The drill needs the new spans before the cards are refreshed, as both follow from the same
  // reading of the sentences.
  _drill.setSpans(_context.units.spans());
  refreshCards();
}

void PlayerDrill::hold() {
  // The timer is stopped along with the drill's own state, so no later tick can send the learner
  // on during a recording.
  _countdown.stop();
  _drill.hold();
  emit drillChanged();
}

void PlayerDrill::stop() {
  _countdown.stop();
  _drill.stop();
  emit drillChanged();
}

void PlayerDrill::refreshCards() {
  // The cards get their state from invokable methods, which have no change signal of their own. A
  // binding that also reads this number is evaluated again when it moves.
  ++_blindRevision;
  emit blindChanged();
}

// --- blind listening ---

bool PlayerDrill::englishHiddenAt(int index) const {
  if (!_context.hasSentence(index)) return false;
  const QString& id = _context.sentences[static_cast<std::size_t>(index)]->id;
  // In dictation hearing a sentence is not enough: it shows once answered.
  if (_modes.dictation) return !_dictation.isAnswered(id);
  // A sentence is hidden only while the mode is on and its id is not among those heard.
  return _modes.hideEnglish && !_heardIds.contains(id);
}

QString PlayerDrill::englishHiddenLabel() const {
  return _modes.dictation ? QStringLiteral("听写后显示英文 · 点击显示") : QStringLiteral("听完后显示英文 · 点击显示");
}

// Dictation plays no part here: the Chinese text appears once the sentence was heard, even if it
// is not yet answered.
bool PlayerDrill::chineseHiddenAt(int index) const {
  if (!_modes.hideChinese || !_context.hasSentence(index)) return false;
  return !_heardIds.contains(_context.sentences[static_cast<std::size_t>(index)]->id);
}

void PlayerDrill::_markHeard(int index) {
  if (!_context.hasSentence(index)) return;
  const QString& id = _context.sentences[static_cast<std::size_t>(index)]->id;
  if (_heardIds.contains(id)) return;
  // The id is kept even when no text is hidden, so a sentence already heard stays visible if blind
  // listening is turned on later. The cards are refreshed only for a first hearing in a blind
  // mode.
  _heardIds.insert(id);
  if (_modes.blind()) refreshCards();
}

void PlayerDrill::revealSentence(int index) {
  // Marking it heard comes first and applies in every mode, because the Chinese text depends on it
  // even in dictation.
  _markHeard(index);
  if (!_modes.dictation || !_context.hasSentence(index)) return;
  // Showing the sentence being dictated shows its answer.
  const int unit = _dictation.unit();
  // The tapped sentence may be any one of a joined unit, so the units are compared and not the
  // sentence indexes. A sentence outside the dictated unit is just marked as answered and leaves
  // the current answer's scoring alone.
  if (unit >= 0 && unit < _context.units.size() && _context.units.unitOf(index) == unit) {
    _dictation.showDictationAnswer();
    return;
  }
  _dictation.markAnswered(index);
}

void PlayerDrill::_markUnitHeard(int unit) {
  if (unit < 0 || unit >= _context.units.size()) return;
  // All sentences of a joined unit are heard in one pass, so each is marked, not only the first.
  for (int i = _context.units.unit(unit).first; i <= _context.units.unit(unit).last; ++i) _markHeard(i);
}

// Playing on from fromMs to toMs hears every sentence that ends between them.
// A jump (a seek, a step) hears nothing.
void PlayerDrill::positionMoved(std::int64_t fromMs, std::int64_t toMs) {
  constexpr std::int64_t kLongestStepMs = 1500;
  // A move from 10000 to 10200 counts as playing on, one from 10000 to 13000 as a jump, and any
  // move backwards hears nothing.
  if (!_modes.blind() || toMs < fromMs || toMs - fromMs > kLongestStepMs) return;
  for (std::size_t i = 0; i < _context.sentences.size(); ++i) {
    const double end = _context.sentences[i]->endTime;
    // The start is left out and the end gets 30 ms of slack: moving from 1000 to 1200 marks a
    // sentence ending at 1220, but not one ending at 1000. An end caught by two moves does no
    // harm, as _markHeard() ignores repeats.
    if (end > static_cast<double>(fromMs) && end <= static_cast<double>(toMs) + 30) _markHeard(static_cast<int>(i));
  }
}

// --- the modes ---

ScreenFlow<> PlayerDrill::modesDialogFlow() {
  DialogHost* host = dialogHost();
  // A file is needed because the modes are saved for its folder.
  if (!host || !_context.file) co_return;
  const QString dialog = QStringLiteral("TrainingModeDialog");
  const QVariantMap current = modesToMap(_modes);
  const QVariant answer = co_await host->showDialog(dialog, current);
  const std::optional<TrainingModes> modes = modesFromAnswer(answer);
  // A closed dialog or an invalid answer leaves the modes and the playback as they were.
  if (!modes) co_return;
  co_await applyModesFlow(*modes);
}

ScreenFlow<> PlayerDrill::applyModesFlow(TrainingModes modes) {
  if (!_context.file) co_return;
  // Read before _modes is replaced; further down it tells whether a drill may have left a clip and
  // its own speed on the player.
  const bool wasDrilling = drivesSentences();
  _modes = modes;
  try {
    StorageService::instance().saveTrainingModesForFolder(_context.file->folderId, modes.encode());
  } catch (const std::exception& error) {
    // A failed save is only logged: the modes still apply now, but the folder does not keep them.
    qDebug().noquote() << "PlayerDrill.applyModes: " + errorText(error);
  }
  _drill.setModes(_modes, _chosenSpeed);
  ++_blindRevision;
  emit modesChanged();
  emit blindChanged();
  // Dictation has to be switched before the drill starts below, because starting a unit may hand
  // it a new answer to hold.
  _dictation.setEnabled(_modes.dictation);
  AudioService* audio = _context.audio ? _context.audio() : nullptr;
  if (!audio) co_return;
  if (drivesSentences()) {
    // The drill counts in units, not sentences: if sentences 3 and 4 form unit 2, standing on
    // sentence 4 starts unit 2. A sentence without a unit starts at unit 0.
    co_await startAtFlow(_unitAt(_context.currentSentenceIndex));
    co_return;
  }
  stop();
  // When no drill ran before, the player has no drill clip to remove, and playback goes on
  // undisturbed.
  if (!wasDrilling) co_return;
  // Back to straight playback from where the drill stood.
  try {
    // The position is read while the drill's clip is still set. Then the clip is removed, a
    // ladder's speed is replaced by the chosen one, and the player goes back to that position in
    // the full audio.
    const std::int64_t at = _context.positionMs ? _context.positionMs() : 0;
    co_await audio->player().setClip(std::nullopt, std::nullopt);
    co_await audio->player().setSpeed(_chosenSpeed);
    co_await audio->seek(msToMicros(at));
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerDrill.applyModes: " + errorText(error);
  }
}

// --- the drill ---

ScreenFlow<> PlayerDrill::passEndedFlow() {
  // A pass of the drill's clip ended; any other end is not the drill's.
  if (_drill.phase() != SentenceDrill::Phase::playing) co_return;
  // The unit just heard is marked before passEnded() lets the drill decide what comes next, since
  // sentence() has to name the old unit here.
  _markUnitHeard(_drill.sentence());
  co_await runAction(_drill.passEnded());
}

ScreenFlow<> PlayerDrill::comparisonPlayedFlow() {
  if (_drill.phase() != SentenceDrill::Phase::playing) co_return;
  co_await runAction(_drill.passEnded());
}

ScreenFlow<> PlayerDrill::runAction(SentenceDrill::Action action) {
  using Kind = SentenceDrill::Action::Kind;
  // Whatever the new action is, an old countdown must not outlive it, or its last tick would move
  // the drill on after, say, a replay.
  _countdown.stop();
  if (action.kind == Kind::none) co_return;
  if (action.sentence >= 0 && action.sentence < _context.units.size()) {
    const SentenceUnits::Unit& unit = _context.units.unit(action.sentence);
    // Short sentences joined are heard, lit and shown together.
    if (_context.currentSentenceIndex != unit.first) {
      // Sent only when the current sentence is not already the unit's first, so a repeated pass
      // does not enter the unit again. The last index is held inside the list: with 7 sentences a
      // last of 7 becomes 6.
      emit unitEntered(unit.first, std::min(unit.last, static_cast<int>(_context.sentences.size()) - 1));
    }
  }
  // Comparing the units keeps the typed text through the second and later passes of the same unit.
  if (_modes.dictation && action.kind == Kind::play && action.sentence != _dictation.unit()) {
    _dictation.startUnit(action.sentence);
  }
  if (action.kind == Kind::countdown) {
    _countdownMs = action.waitMs;
    _countdownClock.start();
    // The ticks only refresh the hint every 100 ms. The end of the wait is measured by the clock,
    // so late ticks do not add up.
    _countdown.setInterval(100);
    _countdown.start();
  }
  emit drillChanged();
  if (action.kind == Kind::answer) emit answerRequested();
  AudioService* audio = _context.audio ? _context.audio() : nullptr;
  // The drill's state and the signals are already up to date here; without a player only the sound
  // is left out.
  if (!audio) co_return;
  switch (action.kind) {
    case Kind::play: {
      const SentenceUnits::Unit& unit = _context.units.unit(action.sentence);
      // The bounds are copied before the first co_await, because the units may be read again while
      // the flow is suspended and the reference might no longer hold.
      const SentenceDrill::Span span{unit.startMs, unit.endMs};
      try {
        // Speeds are compared with a tiny tolerance, as equal floating-point values may differ in
        // their last digits. Speed and clip are set before resume(), so the pass starts with both
        // in place.
        if (std::abs(audio->player().speed() - action.speed) > 1e-9) co_await audio->player().setSpeed(action.speed);
        co_await audio->player().setClip(msToMicros(span.startMs), msToMicros(span.endMs));
        co_await audio->resume();
      } catch (const std::exception& error) {
        qDebug().noquote() << "PlayerDrill.run: " + errorText(error);
      }
      break;
    }
    case Kind::countdown:
    case Kind::wait:
    case Kind::answer:
    case Kind::finish:
      // The clip ended paused at the sentence's end; it stays there.
      if (audio->isPlaying()) {
        try {
          co_await audio->pause();
        } catch (const std::exception& error) {
          qDebug().noquote() << "PlayerDrill.run: " + errorText(error);
        }
      }
      break;
    case Kind::none: break;
  }
}

void PlayerDrill::_onCountdownTick() {
  // The drill may have left the countdown by another way, and then the tick only stops the timer.
  if (_drill.phase() != SentenceDrill::Phase::countdown) {
    _countdown.stop();
    return;
  }
  // With a wait of 3000 ms, a tick at 2900 updates the hint and the first one at or after 3000
  // goes on.
  if (_countdownClock.elapsed() < _countdownMs) {
    emit drillChanged();
    return;
  }
  // Stopped before the flow starts, since the repeating timer could otherwise fire again and go on
  // twice.
  _countdown.stop();
  start(goOnFlow());
}

}  // namespace sonavi
