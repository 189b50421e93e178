/*
 * Runs the player screen: it loads a file with its playlist and sentences, follows the player's
 * events, and turns keys and buttons into flows. The shared state is _context, which the page
 * fills and its parts reach back through by hooks. Position events move the current sentence and
 * the lit cards, index events switch the file, and a change into completed ends a comparison, a
 * drill pass or the file. While a drill is on, seeks and steps become drill starts instead of
 * plain seeks. loadAudioFile() has to set up the file, sentences and source before it subscribes.
 */
#include "screens/player/player_page.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "platform/wake_lock.h"
#include "services/audio/audio_service.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Whole milliseconds, the rest dropped: 1999 µs gives 1 ms.
std::int64_t toMs(Micros t) { return t.count() / 1000; }

}  // namespace

const QList<double>& PlayerPageState::speedChoices() {
  static const QList<double> choices = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
  return choices;
}

PlayerPageState::PlayerPageState(QObject* parent)
    : ScreenState(parent) {
  // The concerns reach the player and the stored sentences through the page.
  _context.audio = [this] { return _audioService(); };
  _context.reloadSentences = [this] { _reloadSentences(); };
  _context.actedSentence = [this] { return _actedSentence(); };
  _context.positionMs = [this] { return _positionMs; };
  // Outside drilling the hook answers idle, whatever phase the drill object was left in.
  _context.drillPhase = [this] { return _drilling() ? _drill.phase() : SentenceDrill::Phase::idle; };
  connect(&_retiming, &PlayerRetiming::retimed, this, &PlayerPageState::_onRetimed);
  connect(&_download, &PlayerDownload::loadingChanged, this, &PlayerPageState::_setLoading);
  // The drill: the unit it goes to is the one heard; its passes light the
  // cards and play at their own speed.
  connect(&_drill, &PlayerDrill::unitEntered, this, [this](int first, int last) {
    _setCurrentSentence(first);
    emit scrollToUnitRequested(first, last);
  });
  connect(&_drill, &PlayerDrill::drillChanged, this, [this] {
    _updateLit();
    emit speedChanged();
  });
  connect(&_drill, &PlayerDrill::modesChanged, this, [this] {
    _updateLit();
    emit speedChanged();
  });
  connect(&_drill, &PlayerDrill::answerRequested, this, &PlayerPageState::dictationFocusRequested);
  connect(&_dictation, &PlayerDictation::goOnRequested, this, [this] { start(_drill.goOnFlow()); });
  connect(&_dictation, &PlayerDictation::answeredChanged, &_drill, &PlayerDrill::refreshCards);
  connect(&_recording, &PlayerRecording::recordingStarts, &_drill, &PlayerDrill::hold);
  connect(&_recording, &PlayerRecording::recordingsChanged, &_drill, &PlayerDrill::refreshCards);
  // The second argument goes unused: after a comparison the flow needs just the place where the
  // original began.
  connect(&_recording, &PlayerRecording::comparisonPlayed, this,
          [this](std::int64_t startMs, std::int64_t) { start(_afterComparisonFlow(startMs)); });
  // Whether the sentence now current has a recording.
  connect(this, &PlayerPageState::currentSentenceChanged, &_recording, &PlayerRecording::recordingChanged);
}

PlayerPageState::~PlayerPageState() {
  // The player, its loop mode and speed, and tracking go on without the screen.
  _stateSubscription.cancel();
  _positionSubscription.cancel();
  _durationSubscription.cancel();
  _indexSubscription.cancel();
  // Releases the same lock open() took, the page's own or the platform's. A page that was never
  // opened holds none and must not switch off a lock it didn't take.
  if (_wakeLockHeld) (_wakeLock ? *_wakeLock : wakeLock()).disable();
}

// Just stores the id. loadAudioFile() reads it when open() starts the load, so it has to be set
// before the component completes; setting it later starts no load here.
void PlayerPageState::setAudioFileId(const QString& id) {
  if (_audioFileId == id) return;
  _audioFileId = id;
  emit changed();
}

void PlayerPageState::setInitialPosition(qint64 positionMs) {
  _initialPosition = positionMs;
  emit changed();
}

QObject* PlayerPageState::audioProviderObject() const { return _audioProvider; }
void PlayerPageState::setAudioProviderObject(QObject* provider) {
  // qobject_cast gives null for an object of another type, so a wrong object clears the provider.
  // The load checks for null before it starts tracking.
  setAudioProvider(qobject_cast<AudioProvider*>(provider));
}
void PlayerPageState::setAudioProvider(AudioProvider* provider) {
  if (_audioProvider == provider) return;
  _audioProvider = provider;
  emit changed();
}
QObject* PlayerPageState::wordProviderObject() const { return _capture.wordProvider(); }
void PlayerPageState::setWordProviderObject(QObject* provider) {
  _capture.setWordProvider(qobject_cast<WordProvider*>(provider));
  emit changed();
}

// QML calls this once the initial properties are set, so the load sees the file id and the start
// position.
void PlayerPageState::componentComplete() {
  ScreenState::componentComplete();
  open();
}

void PlayerPageState::open() {
  // One load and one wake lock per page: a second call returns here, since _opened isn't set back.
  if (_opened) return;
  _opened = true;
  (_wakeLock ? *_wakeLock : wakeLock()).enable();
  _wakeLockHeld = true;
  start(loadAudioFile());
}

// Looked up at first need and then kept. Without an audio backend it stays null and is tried again
// at the next call, so callers have to check the result.
AudioService* PlayerPageState::_audioService() {
  if (!_audio && hasAudioPlayerBackend()) _audio = &AudioService::instance();
  return _audio;
}

// --- texts ---

QString PlayerPageState::title() const { return _context.file ? _context.file->fileName : QStringLiteral("播放"); }

// Hours stay in the minutes: 65,000 ms is "1:05" and 3,725,000 ms is "62:05". A negative time
// reads as "0:00".
QString PlayerPageState::formatTime(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t seconds = ms / 1000;
  return QString::number(seconds / 60) + QLatin1Char(':') +
         QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Whole speeds come out of number() without a point, so 1 becomes "1.0x" while 0.75 stays "0.75x".
QString PlayerPageState::formatSpeed(double speed) {
  QString text = QString::number(speed);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text + QLatin1Char('x');
}

QString PlayerPageState::loopModeLabel(LoopMode mode) {
  switch (mode) {
    case LoopMode::one: return QStringLiteral("单曲循环");
    case LoopMode::all: return QStringLiteral("全部重复");
    case LoopMode::off: break;
  }
  return QStringLiteral("顺序播放");
}

QString PlayerPageState::loopModeName() const {
  switch (_loopMode) {
    case LoopMode::one: return QStringLiteral("one");
    case LoopMode::all: return QStringLiteral("all");
    case LoopMode::off: break;
  }
  return QStringLiteral("off");
}

QString PlayerPageState::shortcutsTooltip() const {
  return QStringLiteral(
      "快捷键：空格 播放/暂停 · ← 上一句 · → 下一句 · R 重播本句 · H 显示文字\n"
      "[ / ] 开始提前/推后 0.1 秒 · Shift+[ / ] 结束提前/推后 0.1 秒 · Ctrl+Z 撤销调整\n"
      "听写：回车 检查/下一句 · Tab 显示答案 · Ctrl+R 重听 · Esc 离开输入框\n"
      "录音：V 开始/停止（停止后对比） · C 原声与录音对比");
}

double PlayerPageState::sliderValue() const {
  // With no length known yet the slider stays at 0. The clamp matters since the total may come
  // from the last sentence's end, which playback can pass.
  if (_totalMs < 1) return 0;
  return static_cast<double>(std::clamp<std::int64_t>(_positionMs, 0, _totalMs));
}

QVariantList PlayerPageState::sentencesVariant() const {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  QVariantList list;
  for (const auto& s : _context.sentences) {
    // Line breaks and runs of spaces in the English text become single spaces, so "Good\n
    // morning" shows as "Good morning". The stored sentence isn't changed.
    list.append(QVariantMap{{QStringLiteral("id"), s->id},
                            {QStringLiteral("text"), s->englishText.split(whitespace, Qt::SkipEmptyParts)
                                                         .join(QLatin1Char(' '))},
                            {QStringLiteral("chinese"), s->chineseText},
                            {QStringLiteral("inPool"), s->inReviewPool}});
  }
  return list;
}

// --- loading ---

void PlayerPageState::_setLoading(bool loading, const QString& status) {
  _isLoading = loading;
  _statusText = status;
  emit changed();
}

void PlayerPageState::_close() {
  emit closeRequested();
  if (DesktopScaffoldState* desk = scaffold()) desk->maybePop();
}

// The strings are taken by value so that the coroutine holds its own copies while the dialog is
// open; references to a caller's temporaries would dangle by then. Without a dialog host it ends
// at once.
ScreenFlow<> PlayerPageState::_showMessage(QString title, QString message, QString confirmText) {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const ConfirmRequest request{title, message, confirmText, QString(), false};
  co_await host->confirm(request);
}

// Loads in an order where each step needs the one before: file record, audio on disk, playlist and
// modes, sentences, source, events, then the restored position and playback. The sentences come
// before the source because the source is given their first text and last end time. An exception
// at any step ends in the one handler below, which clears the loading state and shows the message.
ScreenFlow<> PlayerPageState::loadAudioFile() {
  StorageService& storage = StorageService::instance();
  try {
    _context.file = storage.getAudioFile(_audioFileId);
    // A record marked as deleted counts as missing. The pointer is cleared before the throw, so
    // the title falls back to its default text.
    if (!_context.file || _context.file->isDeleted) {
      _context.file.reset();
      throw std::runtime_error("Audio file not found");
    }
    emit changed();

    if (_context.file->filePath.isEmpty() || !QFileInfo(_context.file->filePath).isFile()) {
      // Asked for and downloaded; without it the player closes.
      const QPointer<AudioProvider> provider = _audioProvider;
      // The guarded pointer turns null if the provider is destroyed while the download is awaited.
      const bool fetched = co_await _download.fetchMissingFlow(provider);
      if (!fetched) {
        _close();
        co_return;
      }
    }

    AudioService* audio = _audioService();
    if (!audio) throw std::runtime_error("音频引擎未启动");
    _context.files = storage.getAudioFilesByFolder(_context.file->folderId);
    // Stays -1 when the folder's list lacks this file; the file is then loaded alone further down
    // instead of as part of a playlist.
    _context.fileIndex = -1;
    for (std::size_t i = 0; i < _context.files.size(); ++i) {
      if (_context.files[i]->id == _context.file->id) _context.fileIndex = static_cast<int>(i);
    }

    _loopMode = storage.getLoopModeForFolder(_context.file->folderId);
    const TrainingModes modes = TrainingModes::decode(storage.getTrainingModesForFolder(_context.file->folderId));
    // The last argument is the same test cycleLoopMode() hands to setWrapsAround(), so a restored
    // loop mode and a newly chosen one agree.
    _drill.loadModes(modes, _speed, _loopMode == LoopMode::one);
    co_await audio->player().setLoopMode(_loopMode);
    // The speed shown starts at 1.0; the player plays at what it shows.
    co_await audio->player().setSpeed(_speed);

    _reloadSentences();
    _recording.sweepRecordings();
    std::optional<Micros> knownDuration;
    if (!_context.sentences.empty()) {
      // Sentence times are milliseconds and the player takes microseconds. The fraction is dropped
      // first: an end of 61,500.7 ms becomes 61,500,000 µs.
      knownDuration = Micros(static_cast<std::int64_t>(_context.sentences.back()->endTime) * 1000);
    }
    const std::optional<QString> firstSentence =
        _context.sentences.empty() ? std::nullopt : std::optional<QString>(_context.sentences.front()->englishText);

    std::optional<Micros> reported;
    if (!_context.files.empty() && _context.fileIndex >= 0) {
      QStringList paths;
      QStringList titles;
      for (const auto& f : _context.files) {
        paths << f->filePath;
        titles << f->fileName;
      }
      co_await audio->setPlaylistSource(paths, titles, knownDuration, firstSentence, _context.fileIndex);
      reported = audio->duration();
    } else {
      const QString path = _context.file->filePath;
      const QString name = _context.file->fileName;
      reported = co_await audio->setAudioSource(path, name, firstSentence, knownDuration);
    }
    // The sentences' length goes before the one the player reports. The duration stream may still
    // replace it once _subscribe() listens.
    if (knownDuration) _totalMs = toMs(*knownDuration);
    else if (reported) _totalMs = toMs(*reported);
    emit positionChanged();

    // Listening starts after the new source is in place. _onCurrentIndex() looks the reported
    // number up in this page's files, and a number from an earlier playlist would pick the wrong
    // one.
    _subscribe();
    _setLoading(false);

    if (_initialPosition && *_initialPosition > 0) {
      const std::int64_t p = *_initialPosition;
      qDebug().noquote() << QStringLiteral("=== Restore playback position: %1ms ===").arg(p);
      qDebug().noquote() << QStringLiteral("Sentences count: %1").arg(_context.sentences.size());
      co_await audio->seek(Micros(p * 1000));
      // Set by hand, as updateCurrentSentence() works from _positionMs and the next position event
      // may not have come yet.
      _positionMs = p;
      emit positionChanged();
      updateCurrentSentence();
      qDebug().noquote() << QStringLiteral("After _updateCurrentSentence: _context.currentSentenceIndex=%1")
                                .arg(_context.currentSentenceIndex);
      // No sentence lies at this position, so there is no card to scroll to.
      if (_context.currentSentenceIndex == -1) {
        qDebug().noquote() << "_context.currentSentenceIndex is -1, skipping scroll";
      } else {
        emit scrollToSentenceRequested(_context.currentSentenceIndex);
      }
    }

    // Comes after the restore above, because the sentence found there picks the unit the drill
    // starts with.
    if (_drilling()) {
      co_await _drill.startAtFlow(_unitAt(_context.currentSentenceIndex));
    } else {
      co_await audio->resume();
    }
    if (_audioProvider) _audioProvider->startPlaybackTracking(_context.file->folderId, _context.files, _context.fileIndex);
  } catch (const std::exception& error) {
    const QString text = errorText(error);
    qDebug().noquote() << QStringLiteral("加载音频失败: ") + text;
    _setLoading(false);
    // C++ allows no co_await inside a catch handler, so the dialog runs as a flow of its own.
    start(_showMessage(QStringLiteral("加载失败"), QStringLiteral("加载音频失败: ") + text, QStringLiteral("确定")));
  }
}

std::vector<SentenceDrill::Span> PlayerPageState::_sentenceSpans() const {
  std::vector<SentenceDrill::Span> spans;
  spans.reserve(_context.sentences.size());
  for (const auto& s : _context.sentences) {
    const auto start = static_cast<std::int64_t>(std::llround(s->startTime));
    const auto end = static_cast<std::int64_t>(std::llround(s->endTime));
    // An end before its start is lifted to the start: 1500 to 1400 becomes 1500 to 1500, an empty
    // span instead of a negative one.
    spans.push_back({start, std::max(start, end)});
  }
  return spans;
}

// Rebuilds what hangs on the sentence list, and the order matters: the locator and the units refer
// to sentences by index, so both are made from the sorted list, and the drill is told after the
// units are new. _context.file has to be the right file before the call.
void PlayerPageState::_reloadSentences() {
  _context.sentences.clear();
  if (_context.file) _context.sentences = StorageService::instance().getSentencesByAudio(_context.file->id);
  // The stable sort keeps sentences with the same start in the order storage gave them.
  std::stable_sort(_context.sentences.begin(), _context.sentences.end(),
                   [](const auto& a, const auto& b) { return a->startTime < b->startTime; });
  std::vector<SentenceLocator::Span> spans;
  spans.reserve(_context.sentences.size());
  for (const auto& s : _context.sentences) spans.push_back({s->startTime, s->endTime});
  _locator = SentenceLocator(std::move(spans));
  // What was heard stays heard while the same file plays on.
  const QString fileId = _context.file ? _context.file->id : QString();
  // A reload after a retiming finds the same id and keeps the retiming history. Another file drops
  // it, since its entries belong to sentences no longer loaded.
  if (fileId != _sentencesFileId) {
    _drill.fileChanged();
    _dictation.fileChanged();
    _sentencesFileId = fileId;
    _retiming.clearHistory();
  }
  const auto settings = StorageService::instance().getSettings();
  _skipGaps = settings->skipNonConversation;
  // The setting is in seconds and the units take milliseconds: 1.5 gives 1500, and a negative
  // setting counts as 0.
  const auto minMs = static_cast<std::int64_t>(std::llround(std::max(0.0, settings->minSentenceDuration) * 1000));
  _context.units = SentenceUnits(_sentenceSpans(), minMs);
  _drill.sentencesReloaded();
  emit sentencesChanged();
  _updateLit();
  _capture.sentencesReloaded();
}

// --- player events ---

void PlayerPageState::_subscribe() {
  AudioService* audio = _audioService();
  if (!audio) return;
  _stateSubscription = audio->playerStateStream().listen([this](const PlayerState& s) { _onPlayerState(s); });
  _positionSubscription = audio->positionStream().listen([this](Micros p) { _onPosition(p); });
  _durationSubscription = audio->durationStream().listen([this](const std::optional<Micros>& d) {
    // An unknown length leaves the total already shown in place.
    if (!d) return;
    _totalMs = toMs(*d);
    emit positionChanged();
  });
  _indexSubscription = audio->currentIndexStream().listen([this](std::optional<int> i) { _onCurrentIndex(i); });
}

void PlayerPageState::_onPlayerState(const PlayerState& state) {
  if (_isPlaying != state.playing) {
    _isPlaying = state.playing;
    emit changed();
  }
  // Only a change into "completed" ends the file; the first value a new
  // listener gets may be an old one.
  const bool completed = state.processingState == ProcessingState::completed;
  const bool wasCompleted = _lastProcessingState == ProcessingState::completed;
  const bool known = _lastProcessingState.has_value();
  _lastProcessingState = state.processingState;
  // No earlier state to completed does nothing, another state to completed starts the flow, and a
  // repeated completed doesn't start it twice.
  if (completed && known && !wasCompleted) start(handleCompletion());
}

void PlayerPageState::_onPosition(Micros position) {
  // Kept before it is overwritten: the drill is told both ends of the move, while _skipGap() and
  // updateCurrentSentence() read the new _positionMs.
  const std::int64_t before = _positionMs;
  _positionMs = toMs(position);
  _recording.positionMoved(_positionMs);
  _drill.positionMoved(before, _positionMs);
  _skipGap();
  emit positionChanged();
  updateCurrentSentence();
}

void PlayerPageState::_onCurrentIndex(std::optional<int> index) {
  // A report of the file already loaded must not pass, or it would reload the sentences and jump
  // back to the first. The bounds guard the lookup below.
  if (!index || *index == _context.fileIndex || *index < 0 || *index >= static_cast<int>(_context.files.size())) return;
  _context.fileIndex = *index;
  // Set before _reloadSentences(), which reads the sentences of whatever file stands here.
  _context.file = _context.files[static_cast<std::size_t>(_context.fileIndex)];
  _reloadSentences();
  _setCurrentSentence(_context.sentences.empty() ? -1 : 0);
  emit changed();
  emit scrollToTopRequested();
  if (_drilling()) {
    _drill.stop();
    start(_drill.startAtFlow(0));
  }
}

void PlayerPageState::_skipGap() {
  // A drill picks its own places, so gaps are skipped in plain playback alone, and not while
  // paused or loading.
  if (!_skipGaps || !_isPlaying || _drilling() || _isLoading) return;
  const std::optional<std::int64_t> target = _context.units.skipTarget(_positionMs, 1000);
  if (!target) {
    // Out of the gap the target is forgotten, so the same gap is skipped again when the learner
    // goes back.
    _skipTo.reset();
    return;
  }
  if (_skipTo == target) return;  // already on its way
  // Position events keep coming until the seek lands. If events at 10,200 and 10,400 ms both give
  // 14,000 as target, the first starts a seek and the second returns above.
  _skipTo = target;
  start(seekFlow(*target));
}

void PlayerPageState::_setCurrentSentence(int index) {
  // Position events come often; stopping here keeps the signal for real changes.
  if (_context.currentSentenceIndex == index) return;
  _context.currentSentenceIndex = index;
  emit currentSentenceChanged();
  _updateLit();
}

void PlayerPageState::_updateLit() {
  int first = _context.currentSentenceIndex;
  int last = _context.currentSentenceIndex;
  // A drill plays its unit whole: every sentence of it is being heard.
  if (_drill.active() && _drill.sentence() >= 0 && _drill.sentence() < _context.units.size()) {
    const SentenceUnits::Unit& unit = _context.units.unit(_drill.sentence());
    first = unit.first;
    // A reload replaces the sentences before the units, so for a moment a unit may reach past the
    // shorter list. The clamp keeps the lit range inside it.
    last = std::min(unit.last, static_cast<int>(_context.sentences.size()) - 1);
  }
  if (first == _litFirst && last == _litLast) return;
  _litFirst = first;
  _litLast = last;
  emit litChanged();
}

// Finds the sentence for the latest position in one of two ways. In a drill the unit sets the
// bounds and the highlight moves just within it; in plain playback the locator decides, apart from
// the time around a restart, when old positions would mislead it.
void PlayerPageState::updateCurrentSentence() {
  if (_context.sentences.empty()) {
    qDebug().noquote() << "_updateCurrentSentence: sentences is empty";
    return;
  }
  // The drill says which sentences are being heard, overlapping or not.
  if (_drill.active()) {
    if (_drill.sentence() >= _context.units.size()) return;
    const SentenceUnits::Unit& unit = _context.units.unit(_drill.sentence());
    const int located = _locator.indexAt(static_cast<double>(_positionMs));
    // For a unit of sentences 3 to 5, positions in 4 or 5 move the highlight on. Sentence 3 was
    // made current when the unit was entered, and a neighbour such as 2 or 6 found at the edges is
    // ignored.
    if (located > unit.first && located <= unit.last && located != _context.currentSentenceIndex) {
      _setCurrentSentence(located);
      emit scrollToSentenceRequested(located);
    }
    return;
  }
  const std::int64_t p = _positionMs;
  // A file looping by itself starts over without "completed".
  if (_loopMode == LoopMode::one && _lastPositionMs > 5000 && p < 3000 && _lastPositionMs - p > 5000) {
    // A fall from 61,000 to 200 ms is taken as a restart. One from 6,000 to 2,000 isn't, being no
    // more than five seconds, and goes on to the lookup below.
    _lastPositionMs = p;
    if (_context.currentSentenceIndex != 0) {
      _setCurrentSentence(0);
      emit scrollToTopRequested();
    }
    return;
  }
  _lastPositionMs = p;
  if (_waitForRestart) {
    // handleCompletion() has already made the first sentence current. Late positions from the
    // file's end would light the last one again, so they are passed over until one within the
    // first second arrives.
    if (p > 999) return;
    _waitForRestart = false;
  }
  const int newIndex = _locator.indexAt(static_cast<double>(p));
  if (newIndex == _context.currentSentenceIndex) return;
  qDebug().noquote() << QStringLiteral("_updateCurrentSentence: changed from %1 to %2 at %3ms")
                            .arg(_context.currentSentenceIndex)
                            .arg(newIndex)
                            .arg(p);
  _setCurrentSentence(newIndex);
  emit scrollToSentenceRequested(newIndex);
}

// Decides what follows the end of playback, in a fixed order. A comparison goes first, as its
// original may end while a drill is on and must not count as a pass; a drill goes next, where the
// end closes a pass and not the file; the loop mode applies when neither holds.
ScreenFlow<> PlayerPageState::handleCompletion() {
  AudioService* audio = _audioService();
  if (!audio) co_return;
  if (_recording.comparesOriginal()) {
    // The original of a comparison ended: the recording follows.
    co_await _recording.originalEnded();
    co_return;
  }
  if (_drilling()) {
    co_await _drill.passEndedFlow();
    co_return;
  }
  try {
    const int last = static_cast<int>(_context.files.size()) - 1;
    switch (_loopMode) {
      case LoopMode::one: {
        // Set before the seek is awaited, so positions that arrive in the meantime are already
        // held back.
        _waitForRestart = true;
        _setCurrentSentence(_context.sentences.empty() ? -1 : 0);
        emit scrollToTopRequested();
        co_await audio->seek(Micros(0));
        // Resuming runs as its own task, so this flow doesn't wait for it, and its errors need
        // their own handler because the one below can't see them. The service is a parameter and
        // not a capture: the lambda object is gone after this statement, while parameters live in
        // the coroutine's frame.
        start([](AudioService* a) -> QCoro::Task<> {
          try {
            co_await a->resume();
          } catch (const std::exception& error) {
            qDebug().noquote() << "PlayerPage.handleCompletion: " + errorText(error);
          }
        }(audio));
        break;
      }
      case LoopMode::all:
        if (_context.fileIndex >= 0 && _context.fileIndex < last) co_await audio->player().seekToNext();
        break;
      case LoopMode::off:
        // With three files, indexes 0 and 1 go on to the next. Index 2, or -1 for a file outside
        // the list, goes back to the start of entry 0 and pauses there.
        if (_context.fileIndex >= 0 && _context.fileIndex < last) {
          co_await audio->player().seekToNext();
        } else {
          co_await audio->player().seek(Micros(0), 0);
          co_await audio->pause();
        }
        break;
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.handleCompletion: " + errorText(error);
  }
}

void PlayerPageState::_snack(const QString& text) {
  if (DialogHost* host = dialogHost()) host->showSnackBar(text, std::chrono::milliseconds(1500));
}

// Gives the first sentence of the drill's unit even when the highlight has moved on: in a unit of
// 3 to 5 with 5 lit, the answer is 3.
int PlayerPageState::_actedSentence() const {
  if (_drill.active() && _drill.sentence() < _context.units.size()) {
    return _context.units.unit(_drill.sentence()).first;
  }
  return _context.currentSentenceIndex;
}

void PlayerPageState::_onRetimed(const QString& sentenceId, const QString& note) {
  _reloadSentences();
  for (std::size_t i = 0; i < _context.sentences.size(); ++i) {
    // Looked up by id, because a new start time may have changed the order and with it the index.
    if (_context.sentences[i]->id != sentenceId) continue;
    // The drill follows before the current sentence is set, as _setCurrentSentence() updates the
    // lit cards from the drill's unit.
    _drill.follow(_context.units.unitOf(static_cast<int>(i)));
    _setCurrentSentence(static_cast<int>(i));
    break;
  }
  _snack(note);
}

ScreenFlow<> PlayerPageState::_afterComparisonFlow(std::int64_t startMs) {
  AudioService* audio = _audioService();
  if (!audio) co_return;
  try {
    if (!_drilling()) {
      // Plain playback waits at the sentence's start, without the clip.
      co_await audio->player().setClip(std::nullopt, std::nullopt);
      co_await audio->seek(Micros(startMs * 1000));
    } else {
      co_await _drill.comparisonPlayedFlow();
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.compare: " + errorText(error);
  }
}

// --- controls ---

ScreenFlow<> PlayerPageState::togglePlayFlow() {
  AudioService* audio = _audioService();
  if (!audio) co_return;
  if (_recording.playsRecording()) {
    // Space while the recording plays stops it.
    _recording.stopCompare();
    co_return;
  }
  if (_drilling()) {
    // An idle drill starts at the current sentence, and a drill stopped after a sentence goes on.
    // A playing one breaks out to the plain pause and resume below, so pausing in the middle of a
    // pass leaves phase and pass as they are.
    switch (_drill.phase()) {
      case SentenceDrill::Phase::idle:
        co_await _drill.startAtFlow(_unitAt(_context.currentSentenceIndex));
        co_return;
      case SentenceDrill::Phase::waiting:
      case SentenceDrill::Phase::countdown:
      case SentenceDrill::Phase::answering:
      case SentenceDrill::Phase::finished:
        co_await _drill.goOnFlow();
        co_return;
      case SentenceDrill::Phase::playing: break;
    }
  }
  try {
    if (audio->isPlaying()) co_await audio->pause();
    else co_await audio->resume();
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.togglePlay: " + errorText(error);
  }
}

ScreenFlow<> PlayerPageState::previousFileFlow() {
  AudioService* audio = _audioService();
  // Nothing comes before index 0, and -1 means the file isn't in the playlist.
  if (!audio || _context.files.empty() || _context.fileIndex <= 0) co_return;
  try {
    // Moves the player alone. File, sentences and highlight change in _onCurrentIndex() when the
    // player reports the new index.
    co_await audio->player().seekToPrevious();
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.previousFile: " + errorText(error);
  }
}

ScreenFlow<> PlayerPageState::nextFileFlow() {
  AudioService* audio = _audioService();
  if (!audio || !canNextFile()) co_return;
  try {
    co_await audio->player().seekToNext();
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.nextFile: " + errorText(error);
  }
}

ScreenFlow<> PlayerPageState::seekRelativeFlow(std::int64_t deltaMs) {
  // At 3,000 ms a step of -5,000 gives 0; at 58,000 of 60,000 a step of 5,000 gives 60,000.
  // std::clamp needs an upper bound not below the lower one, hence the inner max.
  const std::int64_t target = std::clamp<std::int64_t>(_positionMs + deltaMs, 0, std::max<std::int64_t>(_totalMs, 0));
  co_await seekFlow(target);
}

// Ends a running comparison first. In plain playback it then seeks to the exact position; in a
// drill it starts a whole unit, so the position just picks which one.
ScreenFlow<> PlayerPageState::seekFlow(std::int64_t positionMs) {
  _recording.stopCompare();
  AudioService* audio = _audioService();
  if (!audio) co_return;
  if (_drilling() && !_context.sentences.empty()) {
    // The drill goes to the sentence there, or the next one after a gap.
    int index = _locator.indexAt(static_cast<double>(positionMs));
    if (index < 0) {
      // Starts from the last sentence, which stands when nothing begins later. With sentences at 0
      // to 2,000 and 5,000 to 7,000, position 3,000 finds the second by its start, and 9,000 keeps
      // it as the last.
      index = static_cast<int>(_context.sentences.size()) - 1;
      for (std::size_t i = 0; i < _context.sentences.size(); ++i) {
        if (_context.sentences[i]->startTime >= static_cast<double>(positionMs)) {
          index = static_cast<int>(i);
          break;
        }
      }
    }
    co_await _drill.startAtFlow(_unitAt(index));
    co_return;
  }
  try {
    co_await audio->seek(Micros(std::max<std::int64_t>(positionMs, 0) * 1000));
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.seek: " + errorText(error);
  }
}

ScreenFlow<> PlayerPageState::playFromSentenceFlow(int index) {
  _recording.stopCompare();
  AudioService* audio = _audioService();
  if (!audio || index < 0 || index >= static_cast<int>(_context.sentences.size())) co_return;
  if (_drilling()) {
    co_await _drill.startAtFlow(_unitAt(index));
    co_return;
  }
  try {
    const auto startMs = static_cast<std::int64_t>(_context.sentences[static_cast<std::size_t>(index)]->startTime);
    co_await audio->seek(Micros(startMs * 1000));
    // Choosing a sentence also starts a paused player, unlike seekFlow(), which leaves it paused.
    if (!audio->isPlaying()) co_await audio->resume();
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.playFromSentence: " + errorText(error);
  }
}

ScreenFlow<> PlayerPageState::stepSentenceFlow(int step) {
  _recording.stopCompare();
  // With no units the upper bound of the clamp below would be -1, under its lower bound.
  if (_context.sentences.empty() || _context.units.size() == 0) co_return;
  AudioService* audio = _audioService();
  if (!audio) co_return;
  // Steps go from unit to unit: a short sentence is one with the next.
  const int from = _drill.active() ? _drill.sentence() : _unitAt(_context.currentSentenceIndex);
  // At either end the step stays put: unit 0 with step -1 gives unit 0 again, which starts over
  // from its beginning.
  const int target = std::clamp(from + step, 0, _context.units.size() - 1);
  if (_drilling()) {
    co_await _drill.startAtFlow(target);
    co_return;
  }
  try {
    // Just a seek, so stepping while paused stays paused.
    co_await audio->seek(Micros(_context.units.unit(target).startMs * 1000));
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.stepSentence: " + errorText(error);
  }
}

ScreenFlow<> PlayerPageState::replaySentenceFlow() {
  _recording.stopCompare();
  // The drill replays the pass it is on, while playFromSentenceFlow() would start a drill over
  // from its first pass.
  if (_drill.active()) {
    co_await _drill.replayFlow();
    co_return;
  }
  if (_context.currentSentenceIndex < 0) co_return;
  co_await playFromSentenceFlow(_context.currentSentenceIndex);
}

// Answers whether the key was used. Enter is used while dictating and otherwise reported as
// unused.
bool PlayerPageState::handleKey(int key) {
  switch (key) {
    case Qt::Key_Space: togglePlay(); return true;
    case Qt::Key_Left: previousSentence(); return true;
    case Qt::Key_Right: nextSentence(); return true;
    case Qt::Key_R: replaySentence(); return true;
    case Qt::Key_H: _drill.revealCurrent(); return true;
    case Qt::Key_V: _recording.toggleRecording(); return true;
    case Qt::Key_C: _recording.compareRecording(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Back into the dictation field.
      if (!_dictation.dictating()) return false;
      emit dictationFocusRequested();
      return true;
    case Qt::Key_BracketLeft: _retiming.nudgeStart(-static_cast<int>(SentenceRetiming::kStepMs)); return true;
    case Qt::Key_BracketRight: _retiming.nudgeStart(static_cast<int>(SentenceRetiming::kStepMs)); return true;
    // Shift+[ and Shift+] (the keys as Shift makes them).
    case Qt::Key_BraceLeft: _retiming.nudgeEnd(-static_cast<int>(SentenceRetiming::kStepMs)); return true;
    case Qt::Key_BraceRight: _retiming.nudgeEnd(static_cast<int>(SentenceRetiming::kStepMs)); return true;
    default: return false;
  }
}

void PlayerPageState::cycleLoopMode() {
  if (!_context.file) return;
  switch (_loopMode) {
    case LoopMode::off: _loopMode = LoopMode::all; break;
    case LoopMode::all: _loopMode = LoopMode::one; break;
    case LoopMode::one: _loopMode = LoopMode::off; break;
  }
  // Looping one file means a drill starts the file over after its last sentence, so the drill has
  // to hear of each change.
  _drill.setWrapsAround(_loopMode == LoopMode::one);
  emit changed();
  if (AudioService* audio = _audioService()) {
    // Mode and service are parameters, copied when the task starts, so a quick second press can't
    // change what this one sends. The page shows the new mode without waiting for the player.
    start([](AudioService* a, LoopMode mode) -> QCoro::Task<> {
      try {
        co_await a->player().setLoopMode(mode);
      } catch (const std::exception& error) {
        qDebug().noquote() << "PlayerPage.cycleLoopMode: " + errorText(error);
      }
    }(audio, _loopMode));
  }
  try {
    // Has its own handler: if saving fails, the mode still holds on this page and isn't stored for
    // the folder.
    StorageService::instance().saveLoopModeForFolder(_context.file->folderId, _loopMode);
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.cycleLoopMode: " + errorText(error);
  }
  if (DialogHost* host = dialogHost()) {
    host->showSnackBar(QStringLiteral("已切换到") + loopModeLabel(_loopMode) + QStringLiteral("模式"),
                       std::chrono::milliseconds(1000));
  }
}

ScreenFlow<> PlayerPageState::speedDialogFlow() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  QVariantList choices;
  for (double s : speedChoices()) {
    choices.append(QVariantMap{{QStringLiteral("value"), s}, {QStringLiteral("text"), formatSpeed(s)}});
  }
  const QString dialog = QStringLiteral("SpeedDialog");
  const QVariantMap arguments{{QStringLiteral("speed"), _speed}, {QStringLiteral("choices"), choices}};
  const QVariant answer = co_await host->showDialog(dialog, arguments);
  // An empty answer leaves the speed as it was.
  if (!answer.isValid() || answer.isNull()) co_return;
  bool ok = false;
  const double speed = answer.toDouble(&ok);
  // Exact comparison works because the dialog is handed these same values; an answer outside the
  // list is dropped.
  if (!ok || !speedChoices().contains(speed)) co_return;
  _speed = speed;
  _drill.setChosenSpeed(_speed);
  emit changed();
  emit speedChanged();
  AudioService* audio = _audioService();
  if (!audio) co_return;
  try {
    // A drill's pass on the ladder keeps its own speed.
    const bool onLadder = _drilling() && _drill.phase() == SentenceDrill::Phase::playing;
    // Despite its name, onLadder holds for every playing pass, with or without a ladder. In the
    // other phases the chosen speed goes to the player as it is.
    co_await audio->player().setSpeed(onLadder ? _drill.playingSpeed(speed) : speed);
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.speedDialog: " + errorText(error);
  }
}

void PlayerPageState::shrinkText() {
  // The limit lies in canShrinkText(), so a press at the smallest size changes nothing and emits
  // no signal.
  if (!canShrinkText()) return;
  --_fontOffset;
  emit changed();
}

void PlayerPageState::growText() {
  if (!canGrowText()) return;
  ++_fontOffset;
  emit changed();
}

}  // namespace sonavi
