#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "utils/app_exception.h"

namespace sonavi {

// Recording the learner's voice or playing it back failed. The text is the
// sentence shown to the user (friendlyError gives it without "Exception: ").
class VoiceError : public AppException {
 public:
  enum class Kind {
    noInputDevice,   // no microphone
    inputFailed,     // the microphone refused to start, or stopped while recording
    fileFailed,      // the recording's folder or file cannot be written
    tooShort,        // stopped before VoiceRecorder::kMinimumLength
    noOutputDevice,  // nothing to play through
    outputFailed,    // the output refused to start, or stopped while playing
    unreadableFile,  // missing, or not a PCM WAV file
  };
  explicit VoiceError(Kind kind);
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};

// The sentence the user sees for each kind.
QString voiceErrorText(VoiceError::Kind kind);

// Records the default input device into a WAV file (16-bit PCM, mono), one
// recording at a time. Every method runs on the UI thread.
//
// The samples go to a temporary file beside the target, which replaces the
// target (a previous recording) only when stop() finishes it: a recording
// that fails or is cancelled leaves the previous one as it was.
class VoiceRecorder : public QObject {
  Q_OBJECT

 public:
  // A shorter recording is not kept (a tap on record and stop at once).
  static constexpr std::chrono::milliseconds kMinimumLength{300};

  using QObject::QObject;
  ~VoiceRecorder() override = default;

  // Whether the system has a default input device now.
  virtual bool hasInputDevice() const = 0;
  // Starts recording for `filePath`, creating its folder. A recording in
  // progress is cancelled first. Throws VoiceError: noInputDevice,
  // inputFailed (the device does not start), fileFailed.
  virtual void start(const QString& filePath) = 0;
  virtual bool isRecording() const = 0;
  // The length recorded so far.
  virtual std::chrono::milliseconds recordedLength() const = 0;
  // Ends the recording and puts the finished file at the path given to
  // start(); gives its length. Throws VoiceError when the recording broke
  // off (inputFailed, fileFailed), when it is shorter than kMinimumLength
  // (tooShort) or when the file cannot be finished (fileFailed); the
  // previous file then stays. Throws std::logic_error when not recording.
  virtual std::chrono::milliseconds stop() = 0;
  // Ends the recording and drops it. Nothing happens when not recording.
  virtual void cancel() = 0;

 signals:
  // The recording broke off by itself (the device went away, the disk is
  // full): isRecording() is false from then on and stop() throws the error
  // whose text this is. Delivered on a later turn of the event loop.
  void failed(const QString& message);
};

// The backend that makes recorders, registered once at start (Qt Multimedia
// in the app, fakes in tests).
using VoiceRecorderFactory = std::function<std::unique_ptr<VoiceRecorder>()>;
void registerVoiceRecorderBackend(VoiceRecorderFactory factory);
bool hasVoiceRecorderBackend();
// A new recorder from the registered backend; throws VoiceError(noInputDevice) when none is registered.
std::unique_ptr<VoiceRecorder> createVoiceRecorder();

}  // namespace sonavi
