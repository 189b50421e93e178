#pragma once

#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "platform/voice_playback.h"
#include "platform/voice_recorder.h"
#include "screens/player/player_context.h"
#include "screens/player/recording/shadowing_comparison.h"
#include "widgets/shared/screen_part.h"

namespace sonavi {

// The player's record and compare: the learner records the sentence the keys
// act on (V), then hears the original and the recording one after the other
// (at once, or with C). Recordings stay on this device, one per sentence (a
// unit of short sentences joined is kept under its first). The shadowing
// check sends a recording to the service and shows which of the sentence's
// words were heard in it, and how fast they were said.
class PlayerRecording : public ScreenPart {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingChanged)
  Q_PROPERTY(bool isComparing READ isComparing NOTIFY recordingChanged)
  Q_PROPERTY(bool hasRecording READ hasRecording NOTIFY recordingChanged)
  Q_PROPERTY(QString recordingStatus READ recordingStatus NOTIFY recordingChanged)
  Q_PROPERTY(bool isCheckingShadowing READ isCheckingShadowing NOTIFY recordingChanged)
  Q_PROPERTY(bool hasShadowingCheck READ hasShadowingCheck NOTIFY recordingChanged)
  Q_PROPERTY(QVariantList shadowingPieces READ shadowingPieces NOTIFY recordingChanged)
  Q_PROPERTY(QString shadowingScore READ shadowingScore NOTIFY recordingChanged)
  Q_PROPERTY(QString shadowingRhythm READ shadowingRhythm NOTIFY recordingChanged)
  Q_PROPERTY(QString shadowingNote READ shadowingNote NOTIFY recordingChanged)

 public:
  PlayerRecording(ScreenState& screen, PlayerContext& context);
  ~PlayerRecording() override;

  // The registered backend's by default; tests give fakes.
  void setVoiceRecorder(std::unique_ptr<VoiceRecorder> recorder);
  void setVoicePlayback(std::unique_ptr<VoicePlayback> playback) { _playback = std::move(playback); }

  bool isRecording() const { return !_recordingSentenceId.isEmpty(); }
  bool isComparing() const { return _compare != Compare::none; }
  bool hasRecording() const;
  // "录音中 0:02.3 · 按 V 停止", "对比：原声", "对比：我的录音"; empty otherwise.
  QString recordingStatus() const;
  Q_INVOKABLE bool hasRecordingAt(int index) const;
  // The original of a comparison plays; its end plays the recording.
  bool comparesOriginal() const { return _compare == Compare::original; }
  // The learner's recording of a comparison plays.
  bool playsRecording() const { return _compare == Compare::recording; }

  // A shadowing check of the recording is under way.
  bool isCheckingShadowing() const { return !_checkingSentenceId.isEmpty(); }
  // The last check's result belongs to the recording of the sentence the keys act on.
  bool hasShadowingCheck() const;
  // The sentence's words as the dictation shows them: said ("right"), not
  // said ("missing"), said otherwise ("wrong"), said besides ("extra").
  QVariantList shadowingPieces() const;
  QString shadowingScore() const;   // "跟读完整度 80%"
  QString shadowingRhythm() const;  // "语速 120 词/分 · 原声 150 词/分 · 偏慢"
  QString shadowingNote() const;    // "消耗 1 点 · 余额 9 点"

  // V starts and stops a recording (a stopped one is compared at once);
  // C compares; the delete button asks first.
  Q_INVOKABLE void toggleRecording() { start(toggleRecordingFlow()); }
  Q_INVOKABLE void compareRecording() { start(compareRecordingFlow()); }
  Q_INVOKABLE void deleteRecording() { start(deleteRecordingFlow()); }
  // The recording of the sentence goes to the service to be recognised.
  Q_INVOKABLE void checkShadowing() { start(checkShadowingFlow()); }

  ScreenFlow<> toggleRecordingFlow();
  ScreenFlow<> compareRecordingFlow();
  ScreenFlow<> deleteRecordingFlow();
  ScreenFlow<> checkShadowingFlow();
  // The original of the comparison ended: the recording follows.
  ScreenFlow<> originalEnded();

  // The player reached positionMs: a comparison's original that the learner
  // moved away from is no comparison.
  void positionMoved(std::int64_t positionMs);
  // The learner moves elsewhere: a comparison under way stops.
  void stopCompare();
  // Recordings of sentences deleted elsewhere go, once a run.
  void sweepRecordings();

 signals:
  void recordingChanged();
  // A recording is about to start: nothing may go on playing by itself.
  void recordingStarts();
  // A sentence's recording was saved or deleted (the cards' notes).
  void recordingsChanged();
  // The learner's recording of a comparison played to its end; the original
  // was the unit from startMs to endMs.
  void comparisonPlayed(std::int64_t startMs, std::int64_t endMs);

 private:
  VoiceRecorder* _voiceRecorder();
  VoicePlayback* _voicePlayback();
  // The sentence the keys act on, for a recording (empty for none).
  QString _actedSentenceId() const;
  ScreenFlow<> _compareFlow(QString sentenceId);
  ScreenFlow<> _playRecordingFlow(QString sentenceId);
  void _endCompare();
  void _onRecordingFailed(const QString& message);
  void _snack(const QString& text);
  // A recording of the sentence was saved or deleted: its check is no longer its.
  void _recordingReplaced(const QString& sentenceId);
  QString _shownSentenceId() const;

  PlayerContext& _context;
  std::unique_ptr<VoiceRecorder> _recorder;
  std::unique_ptr<VoicePlayback> _playback;
  QString _recordingSentenceId;  // the sentence being recorded
  QTimer _recordingTick;         // shows the recorded length
  enum class Compare { none, original, recording };
  Compare _compare = Compare::none;
  QString _compareSentenceId;
  SentenceUnits::Unit _compareSpan;  // the original as it plays
  struct ShadowingCheck {
    QString sentenceId;
    ShadowingComparison comparison;
    ShadowingAnswer answer;
  };
  std::optional<ShadowingCheck> _shadowing;  // the last check's result
  QString _checkingSentenceId;               // the sentence whose recording is being checked
  int _recordingsMade = 0;                   // saved or deleted, so that a check knows its recording still stands
};

}  // namespace sonavi
