#pragma once

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/audio_file.h"
#include "models/sentence.h"
#include "screens/player/capture/player_capture.h"
#include "screens/player/dictation/player_dictation.h"
#include "screens/player/download/player_download.h"
#include "screens/player/drill/player_drill.h"
#include "screens/player/player_context.h"
#include "screens/player/progress_clock.h"
#include "screens/player/recording/player_recording.h"
#include "screens/player/retiming/player_retiming.h"
#include "screens/player/sources/player_sources.h"
#include "screens/library/audio_transfer.h"
#include "screens/player/sentence_locator.h"
#include "screens/player/sentence_units.h"
#include "platform/audio_player.h"
#include "platform/voice_playback.h"
#include "platform/voice_recorder.h"
#include "providers/audio_provider.h"
#include "providers/word_provider.h"
#include "services/cloud/asr_service.h"
#include "widgets/shared/file_picker.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

class AudioService;
class WakeLock;

// The player screen: plays one file of a folder through the shared player
// (the folder as its playlist), highlights the sentence being heard and keeps
// it in view, and offers seeking, loop mode, speed, text size, subtitle
// import, cloud recognition and capturing words and sentences.
//
// Built with the file's id and an optional start position (ms). Closing the
// screen leaves the player, its loop mode and speed, and position tracking
// running.
class PlayerPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString audioFileId READ audioFileId WRITE setAudioFileId NOTIFY changed)
  Q_PROPERTY(qint64 initialPosition READ initialPosition WRITE setInitialPosition NOTIFY changed)
  Q_PROPERTY(QObject* audioProvider READ audioProviderObject WRITE setAudioProviderObject NOTIFY changed)
  Q_PROPERTY(QObject* wordProvider READ wordProviderObject WRITE setWordProviderObject NOTIFY changed)

  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
  Q_PROPERTY(bool canPreviousFile READ canPreviousFile NOTIFY changed)
  Q_PROPERTY(bool canNextFile READ canNextFile NOTIFY changed)
  Q_PROPERTY(QString loopMode READ loopModeName NOTIFY changed)
  // The speed that plays: the chosen one, or a ladder pass's own.
  Q_PROPERTY(QString speedText READ speedText NOTIFY speedChanged)
  Q_PROPERTY(int fontOffset READ fontOffset NOTIFY changed)
  Q_PROPERTY(int englishFontSize READ englishFontSize NOTIFY changed)
  Q_PROPERTY(int chineseFontSize READ chineseFontSize NOTIFY changed)
  Q_PROPERTY(bool canShrinkText READ canShrinkText NOTIFY changed)
  Q_PROPERTY(bool canGrowText READ canGrowText NOTIFY changed)
  Q_PROPERTY(QString shortcutsTooltip READ shortcutsTooltip CONSTANT)
  // Position and progress bar, updated with every position event.
  Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
  Q_PROPERTY(QString durationText READ durationText NOTIFY positionChanged)
  Q_PROPERTY(double sliderValue READ sliderValue NOTIFY positionChanged)
  Q_PROPERTY(double sliderMaximum READ sliderMaximum NOTIFY positionChanged)
  // The cards: one map per sentence (id, text, chinese, inPool).
  Q_PROPERTY(QVariantList sentences READ sentencesVariant NOTIFY sentencesChanged)
  Q_PROPERTY(bool hasSentences READ hasSentences NOTIFY sentencesChanged)
  Q_PROPERTY(int currentSentenceIndex READ currentSentenceIndex NOTIFY currentSentenceChanged)
  // The cards lit as the ones being heard: the current sentence, or while a
  // drill plays a unit of short sentences joined, all of them.
  Q_PROPERTY(int litFirst READ litFirst NOTIFY litChanged)
  Q_PROPERTY(int litLast READ litLast NOTIFY litChanged)
  // The screen's concerns beside the playback, each with its own signals.
  Q_PROPERTY(PlayerCapture* capture READ capture CONSTANT)
  Q_PROPERTY(PlayerSources* sources READ sources CONSTANT)
  Q_PROPERTY(PlayerRetiming* retiming READ retiming CONSTANT)
  Q_PROPERTY(PlayerRecording* recording READ recording CONSTANT)
  Q_PROPERTY(PlayerDictation* dictation READ dictation CONSTANT)
  Q_PROPERTY(PlayerDrill* drill READ drill CONSTANT)

 public:
  using Recogniser = PlayerSources::Recogniser;
  static constexpr int kMinFontOffset = -4;
  static constexpr int kMaxFontOffset = 8;
  static const QList<double>& speedChoices();

  explicit PlayerPageState(QObject* parent = nullptr);
  ~PlayerPageState() override;

  // --- inputs and collaborators ---
  QString audioFileId() const { return _audioFileId; }
  void setAudioFileId(const QString& id);
  qint64 initialPosition() const { return _initialPosition.value_or(-1); }
  void setInitialPosition(qint64 positionMs);
  QObject* audioProviderObject() const;
  void setAudioProviderObject(QObject* provider);
  void setAudioProvider(AudioProvider* provider);
  QObject* wordProviderObject() const;
  void setWordProviderObject(QObject* provider);
  // The shared player by default (when an audio engine runs); tests give one over a fake player.
  void setAudioService(AudioService* audio) { _audio = audio; }
  void setTransfer(AudioTransfer* transfer) { _download.setTransfer(transfer); }
  void setFilePicker(FilePicker* picker) { _sources.setFilePicker(picker); }
  void setRecogniser(Recogniser recogniser) { _sources.setRecogniser(std::move(recogniser)); }
  void setWakeLock(WakeLock* lock) { _wakeLock = lock; }
  // The registered backend's by default; tests give fakes.
  void setVoiceRecorder(std::unique_ptr<VoiceRecorder> recorder) { _recording.setVoiceRecorder(std::move(recorder)); }
  void setVoicePlayback(std::unique_ptr<VoicePlayback> playback) { _recording.setVoicePlayback(std::move(playback)); }
  void componentComplete() override;
  // Keeps the display awake and starts loading; the view does it once built.
  void open();

  // --- what the view binds ---
  QString title() const;
  bool isLoading() const { return _isLoading; }
  QString statusText() const { return _statusText; }
  bool isPlaying() const { return _isPlaying; }
  bool canPreviousFile() const { return _context.fileIndex >= 1; }
  bool canNextFile() const { return _context.fileIndex >= 0 && _context.fileIndex < static_cast<int>(_context.files.size()) - 1; }
  LoopMode loopMode() const { return _loopMode; }
  QString loopModeName() const;
  double speed() const { return _speed; }
  QString speedText() const { return formatSpeed(_drill.playingSpeed(_speed)); }
  int fontOffset() const { return _fontOffset; }
  int englishFontSize() const { return 22 + _fontOffset; }
  int chineseFontSize() const { return 16 + _fontOffset; }
  bool canShrinkText() const { return _fontOffset > kMinFontOffset; }
  bool canGrowText() const { return _fontOffset < kMaxFontOffset; }
  QString shortcutsTooltip() const;
  QString positionText() const { return formatTime(_positionMs); }
  QString durationText() const { return formatTime(_totalMs); }
  double sliderValue() const;
  double sliderMaximum() const { return _totalMs < 1 ? 0 : static_cast<double>(_totalMs); }
  QVariantList sentencesVariant() const;
  bool hasSentences() const { return !_context.sentences.empty(); }
  int currentSentenceIndex() const { return _context.currentSentenceIndex; }
  int litFirst() const { return _litFirst; }
  int litLast() const { return _litLast; }

  // For tests.
  const std::vector<std::shared_ptr<Sentence>>& sentences() const { return _context.sentences; }
  std::shared_ptr<AudioFile> loadedFile() const { return _context.file; }
  int fileIndex() const { return _context.fileIndex; }
  std::int64_t positionMs() const { return _positionMs; }
  std::int64_t totalMs() const { return _totalMs; }
  bool waitsForRestart() const { return _waitForRestart; }

  // --- controls ---
  Q_INVOKABLE void togglePlay() { start(togglePlayFlow()); }
  Q_INVOKABLE void previousFile() { start(previousFileFlow()); }
  Q_INVOKABLE void nextFile() { start(nextFileFlow()); }
  Q_INVOKABLE void skipBackward() { start(seekRelativeFlow(-10'000)); }
  Q_INVOKABLE void skipForward() { start(seekRelativeFlow(10'000)); }
  Q_INVOKABLE void seekToSlider(double valueMs) { start(seekFlow(static_cast<std::int64_t>(valueMs))); }
  Q_INVOKABLE void playSentence(int index) { start(playFromSentenceFlow(index)); }
  Q_INVOKABLE void cycleLoopMode();
  Q_INVOKABLE void chooseSpeed() { start(speedDialogFlow()); }
  Q_INVOKABLE void shrinkText();
  Q_INVOKABLE void growText();
  // Keyboard shortcuts: Space, ←, →, R.
  Q_INVOKABLE void previousSentence() { start(stepSentenceFlow(-1)); }
  Q_INVOKABLE void nextSentence() { start(stepSentenceFlow(1)); }
  Q_INVOKABLE void replaySentence() { start(replaySentenceFlow()); }
  // A key the view forwards (only while no text field or dialog has the
  // focus); whether it is one of the player's shortcuts.
  Q_INVOKABLE bool handleKey(int key);

  // --- the concerns ---
  PlayerCapture* capture() { return &_capture; }
  PlayerSources* sources() { return &_sources; }
  PlayerRetiming* retiming() { return &_retiming; }
  PlayerRecording* recording() { return &_recording; }
  PlayerDictation* dictation() { return &_dictation; }
  PlayerDrill* drill() { return &_drill; }
  PlayerDownload* download() { return &_download; }

  // --- flows (public so tests can await them) ---
  ScreenFlow<> loadAudioFile();
  ScreenFlow<> togglePlayFlow();
  ScreenFlow<> previousFileFlow();
  ScreenFlow<> nextFileFlow();
  ScreenFlow<> seekRelativeFlow(std::int64_t deltaMs);
  ScreenFlow<> seekFlow(std::int64_t positionMs);
  ScreenFlow<> playFromSentenceFlow(int index);
  ScreenFlow<> stepSentenceFlow(int step);
  ScreenFlow<> replaySentenceFlow();
  ScreenFlow<> handleCompletion();
  ScreenFlow<> speedDialogFlow();

  // Runs the sentence detection at the held position.
  void updateCurrentSentence();
  // "m:ss" with whole minutes (75 minutes show as 75:00).
  static QString formatTime(std::int64_t milliseconds);
  // 1.0x, 0.75x, 2.0x.
  static QString formatSpeed(double speed);
  static QString loopModeLabel(LoopMode mode);

 signals:
  void changed();
  void positionChanged();
  void sentencesChanged();
  void currentSentenceChanged();
  void litChanged();
  void speedChanged();
  // The view puts the keyboard in the dictation field.
  void dictationFocusRequested();
  // The view scrolls the card into view, its bottom at the list's bottom.
  void scrollToSentenceRequested(int index);
  void scrollToTopRequested();
  // The view brings the cards first..last into view, the first kept in it.
  void scrollToUnitRequested(int first, int last);
  // The screen closes itself (a missing file that is not downloaded).
  void closeRequested();

 private:
  AudioService* _audioService();
  ScreenFlow<> _showMessage(QString title, QString message, QString confirmText);
  void _subscribe();
  void _onPlayerState(const PlayerState& state);
  void _onPosition(Micros position);
  void _onCurrentIndex(std::optional<int> index);
  void _reloadSentences();
  void _setCurrentSentence(int index);
  // The lit cards follow the current sentence and the drill's unit.
  void _updateLit();
  void _setLoading(bool loading, const QString& status = QString());
  void _close();
  bool _drilling() const { return _drill.drivesSentences(); }
  std::vector<SentenceDrill::Span> _sentenceSpans() const;
  // The unit (see SentenceUnits) of a sentence; the first for none.
  int _unitAt(int sentence) const { return std::max(_context.units.unitOf(sentence), 0); }
  // Playback skips the audio between sentences (the setting).
  void _skipGap();
  // The sentence the keys act on: the drill's, or the one being heard.
  int _actedSentence() const;
  // The file's sentences were retimed: sorted again, the same one current.
  void _onRetimed(const QString& sentenceId, const QString& note);
  void _snack(const QString& text);
  // A comparison played the learner's recording of the unit from startMs to
  // endMs: plain playback waits at its start; a drill's pass counts as heard.
  ScreenFlow<> _afterComparisonFlow(std::int64_t startMs);

  QString _audioFileId;
  std::optional<std::int64_t> _initialPosition;
  QPointer<AudioProvider> _audioProvider;
  AudioService* _audio = nullptr;
  WakeLock* _wakeLock = nullptr;
  bool _opened = false;
  bool _wakeLockHeld = false;

  // What the concerns share with the page; declared before them.
  PlayerContext _context;
  SentenceLocator _locator;
  int _litFirst = -1;
  int _litLast = -1;

  std::int64_t _positionMs = 0;
  std::int64_t _totalMs = 0;
  bool _isPlaying = false;
  LoopMode _loopMode = LoopMode::off;
  double _speed = 1.0;
  int _fontOffset = 0;
  bool _isLoading = true;
  QString _statusText;
  std::int64_t _lastPositionMs = 0;
  bool _waitForRestart = false;
  std::optional<ProcessingState> _lastProcessingState;

  QString _sentencesFileId;  // the file whose sentences were read last
  ProgressClock _progress;    // the bar between the player's reports
  bool _skipGaps = false;
  std::optional<std::int64_t> _skipTo;  // a skip's seek on its way

  PlayerCapture _capture{*this, _context};
  PlayerSources _sources{*this, _context};
  PlayerRetiming _retiming{*this, _context};
  PlayerRecording _recording{*this, _context};
  PlayerDictation _dictation{*this, _context};
  PlayerDrill _drill{*this, _context, _dictation};
  PlayerDownload _download{*this, _context};

  Subscription _stateSubscription;
  Subscription _positionSubscription;
  Subscription _durationSubscription;
  Subscription _indexSubscription;
};

}  // namespace sonavi
