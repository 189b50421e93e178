#pragma once

#include <memory>
#include <optional>

#include "platform/voice_recorder.h"
#include "platform/wav_format.h"

class QAudioSource;
class QSaveFile;

namespace sonavi {

// The recorder over Qt Multimedia: a QAudioSource on the system's default
// input pushes its samples into a WAV writer over a QSaveFile, so the
// previous recording is replaced only by the commit of a finished one.
class QtVoiceRecorder final : public VoiceRecorder {
  Q_OBJECT

 public:
  // The rate asked of the device first; the device's own rate when it refuses.
  static constexpr int kPreferredSampleRate = 16000;

  explicit QtVoiceRecorder(QObject* parent = nullptr);
  ~QtVoiceRecorder() override;

  bool hasInputDevice() const override;
  void start(const QString& filePath) override;
  bool isRecording() const override;
  std::chrono::milliseconds recordedLength() const override;
  std::chrono::milliseconds stop() override;
  void cancel() override;

 private:
  class WavWriter;

  void _fail(VoiceError::Kind kind, const QString& why);
  void _release();

  std::unique_ptr<QSaveFile> _file;
  std::unique_ptr<WavWriter> _writer;
  std::unique_ptr<QAudioSource> _source;
  QString _target;
  // Set when the recording broke off; stop() reports it.
  std::optional<VoiceError::Kind> _failure;
  // Counts the recordings started, so that a late notice of a failure
  // reaches only the recording it belongs to.
  quint64 _run = 0;
};

}  // namespace sonavi
