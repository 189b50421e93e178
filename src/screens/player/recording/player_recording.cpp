// The player screen's record and compare: the learner records the sentence
// the keys act on, then hears the original and the recording one after the
// other. Recordings stay on this device, one per sentence.
#include <QDebug>
#include <algorithm>
#include <exception>

#include "screens/player/recording/player_recording.h"
#include "screens/player/precise_time.h"
#include "services/audio/audio_service.h"
#include "services/audio/sentence_recordings.h"
#include "services/cloud/shadowing_service.h"
#include "services/storage/storage_service.h"
#include "utils/error_utils.h"

namespace sonavi {

namespace {

// Built anew on each call, so the directory is asked for each time and a change of data directory
// takes effect at once.
SentenceRecordings recordingsFolder() { return SentenceRecordings(StorageService::instance().dataDirectory()); }

// The player's clip bounds are in microseconds: 2500 ms becomes 2,500,000.
Micros msToMicros(std::int64_t ms) { return Micros(ms * 1000); }

}  // namespace

// The tick only repeats recordingChanged, so that the view reads recordingStatus again and the
// length grows on screen ten times a second. It runs from a successful start until the recording
// stops or fails.
PlayerRecording::PlayerRecording(ScreenState& screen, PlayerContext& context) : ScreenPart(screen), _context(context) {
  _recordingTick.setInterval(100);
  connect(&_recordingTick, &QTimer::timeout, this, &PlayerRecording::recordingChanged);
}

PlayerRecording::~PlayerRecording() = default;

void PlayerRecording::_snack(const QString& text) {
  if (DialogHost* host = dialogHost()) host->showSnackBar(text, std::chrono::milliseconds(1500));
}

void PlayerRecording::setVoiceRecorder(std::unique_ptr<VoiceRecorder> recorder) {
  _recorder = std::move(recorder);
  if (_recorder) connect(_recorder.get(), &VoiceRecorder::failed, this, &PlayerRecording::_onRecordingFailed);
}

// Made at first need rather than with the screen, and through setVoiceRecorder, so that failed is
// connected for this recorder as for a given one. Null when none was given and no backend is
// registered, which callers must check.
VoiceRecorder* PlayerRecording::_voiceRecorder() {
  if (!_recorder && hasVoiceRecorderBackend()) setVoiceRecorder(createVoiceRecorder());
  return _recorder.get();
}

VoicePlayback* PlayerRecording::_voicePlayback() {
  if (!_playback && hasVoicePlaybackBackend()) _playback = createVoicePlayback();
  return _playback.get();
}

// A short sentence is one with the next (the shortest-sentence setting): the
// recording of them all is kept under the first.
QString PlayerRecording::_actedSentenceId() const {
  // Recordings are keyed by the unit's first sentence: with sentences 4 to 6 joined and 5 acted
  // on, the id is that of 4. Saving, comparing, deleting and checking start from this id, so they
  // agree on the file.
  int index = _context.actedSentence ? _context.actedSentence() : -1;
  if (!_context.hasSentence(index)) return {};
  if (const int unit = _context.units.unitOf(index); unit >= 0 && unit < _context.units.size()) index = _context.units.unit(unit).first;
  return _context.sentences[static_cast<std::size_t>(index)]->id;
}

bool PlayerRecording::hasRecording() const {
  // While comparing, the highlight may be past the sentence compared.
  const QString id = _compare != Compare::none ? _compareSentenceId : _actedSentenceId();
  return !id.isEmpty() && StorageService::instance().isInitialized() && recordingsFolder().has(id);
}

// Asks for this very sentence's id, without going to the first of its unit as _actedSentenceId
// does. A later sentence of a joined unit therefore answers false unless a recording is kept under
// its own id.
bool PlayerRecording::hasRecordingAt(int index) const {
  if (index < 0 || index >= static_cast<int>(_context.sentences.size()) || !StorageService::instance().isInitialized()) {
    return false;
  }
  return recordingsFolder().has(_context.sentences[static_cast<std::size_t>(index)]->id);
}

QString PlayerRecording::recordingStatus() const {
  if (isRecording()) {
    const auto length = _recorder ? _recorder->recordedLength().count() : 0;
    return QStringLiteral("录音中 %1 · 按 V 停止").arg(formatPreciseTime(static_cast<double>(length)));
  }
  switch (_compare) {
    case Compare::original: return QStringLiteral("对比：原声");
    case Compare::recording: return QStringLiteral("对比：我的录音");
    case Compare::none: break;
  }
  return {};
}

// A failure that comes when no recording runs is ignored. Clearing the id is what ends the
// recording here, since isRecording reads nothing else.
void PlayerRecording::_onRecordingFailed(const QString& message) {
  if (!isRecording()) return;
  _recordingTick.stop();
  _recordingSentenceId.clear();
  _snack(message);
  emit recordingChanged();
}

// One key, two paths. While recording, it stops, saves and goes straight into the comparison;
// otherwise it finds the sentence, its path and a microphone before it disturbs anything that
// plays.
ScreenFlow<> PlayerRecording::toggleRecordingFlow() {
  if (isRecording()) {
    _recordingTick.stop();
    // The id is taken out before stop() is called: isRecording is false from here, so a failed
    // signal during the stop is ignored, and the local copy still names the sentence to compare.
    const QString id = std::exchange(_recordingSentenceId, QString());
    emit recordingChanged();
    std::chrono::milliseconds length{0};
    try {
      length = _recorder->stop();
    } catch (const std::exception& error) {
      // The previous recording, if any, is still there.
      _snack(friendlyError(error));
      co_return;
    }
    // Reached only when stop() succeeded. After a failed stop the shadowing check is kept, as it
    // still belongs to the recording on disk.
    _recordingReplaced(id);
    emit recordingsChanged();
    _snack(QStringLiteral("录音已保存（%1）").arg(formatPreciseTime(static_cast<double>(length.count()))));
    co_await _compareFlow(id);
    co_return;
  }
  const QString id = _actedSentenceId();
  if (id.isEmpty()) co_return;
  const std::optional<QString> path = recordingsFolder().pathFor(id);
  if (!path) {
    _snack(QStringLiteral("这句无法录音"));
    co_return;
  }
  VoiceRecorder* recorder = _voiceRecorder();
  if (!recorder || !recorder->hasInputDevice()) {
    _snack(voiceErrorText(VoiceError::Kind::noInputDevice));
    co_return;
  }
  // The learner's voice alone: the original stops, and nothing goes on by itself.
  stopCompare();
  // Sent before the recorder starts, so that whoever listens can call off automatic playback
  // first.
  emit recordingStarts();
  try {
    recorder->start(*path);
  } catch (const std::exception& error) {
    _snack(friendlyError(error));
    co_return;
  }
  // Set only once start() has returned; had it thrown, isRecording would stay false and the next V
  // would try again instead of stopping.
  _recordingSentenceId = id;
  _recordingTick.start();
  emit recordingChanged();
  // A pause that fails is only logged, and the recording goes on.
  if (AudioService* audio = _context.audio(); audio && audio->isPlaying()) {
    try {
      co_await audio->pause();
    } catch (const std::exception& error) {
      qDebug().noquote() << "PlayerPage.record: " + friendlyError(error);
    }
  }
}

ScreenFlow<> PlayerRecording::compareRecordingFlow() {
  if (isRecording()) co_return;
  // Into a local first: g++ 12 destroys a temporary made by ?: inside a
  // co_await expression twice.
  const QString id = _compare != Compare::none ? _compareSentenceId : _actedSentenceId();
  co_await _compareFlow(id);
}

// The id is taken by value because the coroutine outlives the call, and callers may pass
// _compareSentenceId, which _endCompare clears. This flow only gets the original going;
// originalEnded takes the comparison on to the recording.
ScreenFlow<> PlayerRecording::_compareFlow(QString sentenceId) {
  if (sentenceId.isEmpty()) co_return;
  if (!recordingsFolder().has(sentenceId)) {
    _snack(QStringLiteral("这句还没有录音，按 V 录音"));
    co_return;
  }
  VoicePlayback* playback = _voicePlayback();
  if (!playback || !playback->hasOutputDevice()) {
    _snack(voiceErrorText(VoiceError::Kind::noOutputDevice));
    co_return;
  }
  AudioService* audio = _context.audio();
  const auto it = std::find_if(_context.sentences.begin(), _context.sentences.end(),
                               [&](const auto& s) { return s->id == sentenceId; });
  if (!audio || it == _context.sentences.end()) co_return;
  const int unit = std::max(_context.units.unitOf(static_cast<int>(it - _context.sentences.begin())), 0);
  if (unit >= _context.units.size()) co_return;
  playback->stop();
  // A copy of the unit, so the bounds used by positionMoved and comparisonPlayed stay those of the
  // clip even if the units are rebuilt while it plays. The state is set before the waits below, so
  // that originalEnded accepts the clip's end however soon it comes.
  _compareSpan = _context.units.unit(unit);
  _compareSentenceId = sentenceId;
  _compare = Compare::original;
  emit recordingChanged();
  try {
    // The original first: the sentence as a clip; its end plays the recording.
    co_await audio->player().setClip(msToMicros(_compareSpan.startMs), msToMicros(_compareSpan.endMs));
    co_await audio->resume();
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.compare: " + friendlyError(error);
    // Without this the state would stay at the original, and the end of some later sentence would
    // start the recording.
    _endCompare();
  }
}

ScreenFlow<> PlayerRecording::_playRecordingFlow(QString sentenceId) {
  const std::optional<QString> path = recordingsFolder().pathFor(sentenceId);
  VoicePlayback* playback = _voicePlayback();
  if (!path || !playback) {
    _endCompare();
    co_return;
  }
  try {
    co_await playback->play(*path);
  } catch (const std::exception& error) {
    _snack(friendlyError(error));
  }
  // The wait for play() can end after the comparison has changed. If the learner presses V
  // meanwhile, stopCompare has set the state to none, and this older flow must neither end a newer
  // comparison nor report itself as played.
  if (_compare != Compare::recording || _compareSentenceId != sentenceId) co_return;  // something else took over
  // Copied before _endCompare, whose signal could lead a listener to begin another comparison and
  // overwrite _compareSpan.
  const SentenceUnits::Unit span = _compareSpan;
  _endCompare();
  emit comparisonPlayed(span.startMs, span.endMs);
}

// The end of a sentence played outside a comparison passes without effect. The state moves on
// before the wait, so a second call for the same end does nothing.
ScreenFlow<> PlayerRecording::originalEnded() {
  if (_compare != Compare::original) co_return;
  _compare = Compare::recording;
  emit recordingChanged();
  co_await _playRecordingFlow(_compareSentenceId);
}

// Half a second of slack on both sides allows for uneven reports and the seek to the start. For a
// clip from 10000 to 12000 ms, positions from 9500 to 12500 keep the comparison and 12501 ends it.
// While the recording plays, the player's position does not matter.
void PlayerRecording::positionMoved(std::int64_t positionMs) {
  if (_compare == Compare::original &&
      (positionMs < _compareSpan.startMs - 500 || positionMs > _compareSpan.endMs + 500)) {
    _endCompare();
  }
}

// Returns early when nothing is compared, so calling it twice sends one signal. _compareSpan keeps
// its old value, which is read only during a comparison.
void PlayerRecording::_endCompare() {
  if (_compare == Compare::none) return;
  _compare = Compare::none;
  _compareSentenceId.clear();
  emit recordingChanged();
}

// Silences the learner's recording only; the original's player is left to the caller.
void PlayerRecording::stopCompare() {
  if (_compare == Compare::none) return;
  if (_playback) _playback->stop();
  _endCompare();
}

ScreenFlow<> PlayerRecording::deleteRecordingFlow() {
  DialogHost* host = dialogHost();
  // Fixed before the question is asked: if the highlight moves while the dialog is open, the
  // recording asked about is still the one deleted.
  const QString id = _compare != Compare::none ? _compareSentenceId : _actedSentenceId();
  if (!host || id.isEmpty() || isRecording() || !recordingsFolder().has(id)) co_return;
  ConfirmRequest request;
  request.title = QStringLiteral("删除录音");
  request.message = QStringLiteral("删除这句的录音？删除后无法恢复。");
  request.confirmText = QStringLiteral("删除");
  request.isDestructive = true;
  const std::optional<bool> answer = co_await host->confirm(request);
  // Both a refusal and a dialog closed without an answer (no value) keep the recording.
  if (answer != true) co_return;
  // Playback of the file stops before the file is removed. A comparison of another sentence goes
  // on.
  if (_compareSentenceId == id) stopCompare();
  if (!recordingsFolder().remove(id)) {
    _snack(QStringLiteral("删除录音失败，请重试"));
    co_return;
  }
  _recordingReplaced(id);
  emit recordingsChanged();
  emit recordingChanged();
  _snack(QStringLiteral("已删除录音"));
}

QString PlayerRecording::_shownSentenceId() const {
  return _compare != Compare::none ? _compareSentenceId : _actedSentenceId();
}

// The count goes up for a change to any sentence, not just this one; checkShadowingFlow compares
// it before and after its wait. The shown result is dropped only if it was of this sentence.
void PlayerRecording::_recordingReplaced(const QString& sentenceId) {
  ++_recordingsMade;
  if (_shadowing && _shadowing->sentenceId == sentenceId) _shadowing.reset();
}

// One result is kept at a time. It hides when the learner moves to another sentence and shows
// again on return. The getters below ask this first, which also keeps them from reading an empty
// _shadowing.
bool PlayerRecording::hasShadowingCheck() const {
  return _shadowing && !_shadowing->sentenceId.isEmpty() && _shadowing->sentenceId == _shownSentenceId();
}

QVariantList PlayerRecording::shadowingPieces() const {
  return hasShadowingCheck() ? dictationPiecesForView(_shadowing->comparison.words) : QVariantList();
}

QString PlayerRecording::shadowingScore() const {
  return hasShadowingCheck() ? _shadowing->comparison.completenessText() : QString();
}

QString PlayerRecording::shadowingRhythm() const {
  return hasShadowingCheck() ? _shadowing->comparison.rhythmText() : QString();
}

QString PlayerRecording::shadowingNote() const {
  if (!hasShadowingCheck()) return {};
  return QStringLiteral("消耗 %1 点 · 余额 %2 点").arg(_shadowing->answer.cost).arg(_shadowing->answer.balance);
}

ScreenFlow<> PlayerRecording::checkShadowingFlow() {
  if (isRecording() || isCheckingShadowing()) co_return;
  const QString id = _shownSentenceId();
  if (id.isEmpty()) co_return;
  const std::optional<QString> path = recordingsFolder().pathFor(id);
  if (!path || !recordingsFolder().has(id)) {
    _snack(QStringLiteral("这句还没有录音，按 V 录音"));
    co_return;
  }
  // The sentences the recording is of, held for the wait (the file may change under it).
  const auto it = std::find_if(_context.sentences.begin(), _context.sentences.end(),
                               [&](const auto& s) { return s->id == id; });
  if (it == _context.sentences.end()) co_return;
  const int index = static_cast<int>(it - _context.sentences.begin());
  std::vector<std::shared_ptr<Sentence>> held{*it};
  // The recording covers the whole unit, so its words are compared with those of all its
  // sentences. Without a unit, the one sentence found stands alone.
  if (const int unit = _context.units.unitOf(index); unit >= 0 && unit < _context.units.size()) {
    held.clear();
    const SentenceUnits::Unit span = _context.units.unit(unit);
    for (int i = span.first; i <= span.last && i < static_cast<int>(_context.sentences.size()); ++i)
      held.push_back(_context.sentences[static_cast<std::size_t>(i)]);
  }
  const int made = _recordingsMade;
  // Set before the wait, so that isCheckingShadowing turns a second check away until this one has
  // ended.
  _checkingSentenceId = id;
  emit recordingChanged();
  std::optional<QString> failure;
  ShadowingAnswer answer;
  try {
    ShadowingService service;
    answer = co_await service.check(*path);
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.checkShadowing: " + QString::fromUtf8(error.what());
    failure = friendlyError(error);
  }
  // Cleared on success and failure alike, as the catch above only notes the failure; otherwise no
  // further check could start.
  _checkingSentenceId.clear();
  if (failure) {
    if (DialogHost* host = dialogHost())
      host->showSnackBar(QStringLiteral("跟读检查失败：") + *failure, std::chrono::milliseconds(3000));
  } else if (made == _recordingsMade) {
    // Not when the recording was replaced or deleted meanwhile: the answer is of the one before.
    std::vector<const Sentence*> unit;
    for (const auto& sentence : held) unit.push_back(sentence.get());
    _shadowing = ShadowingCheck{id, compareShadowing(unit, answer), answer};
  }
  emit recordingChanged();
}

void PlayerRecording::sweepRecordings() {
  StorageService& storage = StorageService::instance();
  // Static, so it is shared by the player screens of a run: a directory is swept when first met,
  // and again only after another one has been swept in between.
  static QString sweptDirectory;
  if (sweptDirectory == storage.dataDirectory()) return;
  sweptDirectory = storage.dataDirectory();
  const int removed = recordingsFolder().removeUnless([&](const QString& id) {
    // A recording stays only if storage still knows its sentence and the sentence is not marked
    // deleted.
    const auto sentence = storage.getSentenceById(id);
    return sentence && !sentence->isDeleted;
  });
  if (removed > 0) qDebug().noquote() << QStringLiteral("[PlayerPage] removed %1 recordings of deleted sentences").arg(removed);
}

}  // namespace sonavi
