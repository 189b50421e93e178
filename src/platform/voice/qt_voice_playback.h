#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <memory>

#include "platform/voice_playback.h"

class QAudioSink;
class QBuffer;

namespace sonavi {

class PlaybackEnd;

// The playback over Qt Multimedia: the file's samples, read whole (a
// recording is a few seconds), are pulled by a QAudioSink on the system's
// default output.
//
// The coroutine that awaits a playback holds only that playback's end (a
// small object of its own), never this one: so it resumes, on a later turn
// of the event loop, also after this object was destroyed.
class QtVoicePlayback final : public VoicePlayback {
  Q_OBJECT

 public:
  explicit QtVoicePlayback(QObject* parent = nullptr);
  ~QtVoicePlayback() override;

  bool hasOutputDevice() const override;
  QCoro::Task<bool> play(QString filePath) override;
  void stop() override;
  bool isPlaying() const override;

 private:
  std::shared_ptr<PlaybackEnd> _begin(const QString& filePath);
  void _onState(int state);
  void _finish(bool playedToEnd, std::optional<VoiceError::Kind> error = std::nullopt);

  std::unique_ptr<QAudioSink> _sink;
  std::unique_ptr<QBuffer> _samples;
  std::shared_ptr<PlaybackEnd> _end;
  std::chrono::milliseconds _length{0};
  QElapsedTimer _sinceStart;
  // The device has taken every sample; this waits out what it still holds.
  QTimer _drain;
};

}  // namespace sonavi
