#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

#include "screens/player/drill/sentence_drill.h"
#include "screens/player/drill/training_modes.h"
#include "screens/player/player_context.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

class PlayerDictation;

// The player's training modes: drills the file unit by unit (auto-pause, a
// countdown to go on, repeats on a speed ladder, dictation after the passes)
// and blind listening (a card's text hidden until its sentence was heard).
// The modes are kept per folder. The page's controls ask it what to do while
// it drives the sentences; it plays the units through the context's player
// and tells the page which unit is being heard.
class PlayerDrill : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS
  // The bar's summary of the modes, and whether none is on.
  Q_PROPERTY(QString modesSummary READ modesSummary NOTIFY modesChanged)
  Q_PROPERTY(bool isNormalMode READ isNormalMode NOTIFY modesChanged)
  // The pass ("第 2/3 遍"), and the hint while the drill waits for the learner.
  Q_PROPERTY(QString passText READ passText NOTIFY drillChanged)
  Q_PROPERTY(QString drillHint READ drillHint NOTIFY drillChanged)
  // Whether a drill runs: the view keeps the pass line's place while one
  // does, so that nothing moves as its texts come and go.
  Q_PROPERTY(bool drivesSentences READ drivesSentences NOTIFY modesChanged)
  // Bumps whenever a card's text is shown or hidden, its dictation score or
  // its recording changes; the cards ask englishHiddenAt(), chineseHiddenAt()
  // and the other parts' per-card notes.
  Q_PROPERTY(int blindRevision READ blindRevision NOTIFY blindChanged)
  Q_PROPERTY(QString englishHiddenLabel READ englishHiddenLabel NOTIFY modesChanged)

 public:
  PlayerDrill(ScreenState& screen, PlayerContext& context, PlayerDictation& dictation);

  // --- what the view binds ---
  const TrainingModes& modes() const { return _modes; }
  QString modesSummary() const { return _modes.summary(); }
  bool isNormalMode() const { return _modes.isNormal(); }
  QString passText() const { return drivesSentences() ? _drill.passText() : QString(); }
  QString drillHint() const;
  int blindRevision() const { return _blindRevision; }
  Q_INVOKABLE bool englishHiddenAt(int index) const;
  Q_INVOKABLE bool chineseHiddenAt(int index) const;
  QString englishHiddenLabel() const;

  // --- where the drill stands ---
  // The modes play sentence by sentence (auto-pause, repeats, dictation).
  bool drivesSentences() const { return _modes.drivesSentences(); }
  // A drill runs and stands on a unit.
  bool active() const { return drivesSentences() && _drill.phase() != SentenceDrill::Phase::idle; }
  SentenceDrill::Phase phase() const { return _drill.phase(); }
  // The unit the drill stands on (-1 before it starts).
  int sentence() const { return _drill.sentence(); }
  int pass() const { return _drill.pass(); }
  bool countdownRunning() const { return _countdown.isActive(); }
  // The speed the player plays at now with the speed chosen: a ladder pass's own.
  double playingSpeed(double chosenSpeed) const;

  // --- what the page tells it ---
  // The file's folder was loaded: its modes, the chosen speed, whether a
  // file loops by itself.
  void loadModes(const TrainingModes& modes, double chosenSpeed, bool wrapsAround);
  void setChosenSpeed(double speed);
  void setWrapsAround(bool wraps) { _drill.setWrapsAround(wraps); }
  // Another file is loaded: nothing of it was heard yet.
  void fileChanged() { _heardIds.clear(); }
  // The file's sentences (and units) were read again.
  void sentencesReloaded();
  // The unit now has this index (the file was re-sorted).
  void follow(int unit) { _drill.follow(unit); }
  // A recording starts: a countdown waits for the learner instead.
  void hold();
  void stop();
  // The player moved on from fromMs to toMs: every sentence ending between
  // them was heard (a jump hears nothing).
  void positionMoved(std::int64_t fromMs, std::int64_t toMs);
  // A card's note changed (a dictation score, a recording).
  void refreshCards();

  // --- controls ---
  // The training modes dialog; "正常" turns every mode off.
  Q_INVOKABLE void chooseModes() { start(modesDialogFlow()); }
  // Shows a card's hidden text (a tap), or the current card's (H).
  Q_INVOKABLE void revealSentence(int index);
  Q_INVOKABLE void revealCurrent() { revealSentence(_context.currentSentenceIndex); }

  // --- flows (public so tests can await them) ---
  ScreenFlow<> modesDialogFlow();
  // Keeps the modes for the folder and plays by them from the current sentence.
  ScreenFlow<> applyModesFlow(TrainingModes modes);
  // Pass 1 of a unit; the learner goes on; the unit again; a pass ended.
  ScreenFlow<> startAtFlow(int unit) { co_await runAction(_drill.startAt(unit)); }
  ScreenFlow<> goOnFlow() { co_await runAction(_drill.goOn()); }
  ScreenFlow<> replayFlow() { co_await runAction(_drill.replay()); }
  ScreenFlow<> passEndedFlow();
  // A pass that a comparison cut short counts as heard.
  ScreenFlow<> comparisonPlayedFlow();
  // Carries out what the drill decided.
  ScreenFlow<> runAction(SentenceDrill::Action action);

  // The modes dialog's answer as modes (none when it is not a valid answer).
  static std::optional<TrainingModes> modesFromAnswer(const QVariant& answer);
  static QVariantMap modesToMap(const TrainingModes& modes);

 signals:
  void modesChanged();
  void drillChanged();
  void blindChanged();
  // The drill went to the unit of sentences first..last: it is now the one
  // being heard, to bring into view.
  void unitEntered(int first, int last);
  // The unit waits for the learner's dictation.
  void answerRequested();

 private:
  void _onCountdownTick();
  void _markHeard(int index);
  void _markUnitHeard(int unit);
  int _unitAt(int sentence) const { return std::max(_context.units.unitOf(sentence), 0); }

  PlayerContext& _context;
  PlayerDictation& _dictation;
  TrainingModes _modes;
  double _chosenSpeed = 1.0;
  SentenceDrill _drill;
  QTimer _countdown;  // ticks while the drill counts down
  QElapsedTimer _countdownClock;
  std::int64_t _countdownMs = 0;
  QSet<QString> _heardIds;  // the file's sentences heard, for blind listening
  int _blindRevision = 0;
};

}  // namespace sonavi
