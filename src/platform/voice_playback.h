#pragma once

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "platform/voice_recorder.h"

namespace sonavi {

// Plays a WAV file (linear PCM) through the default output device, one file
// at a time. Every method runs on the UI thread.
class VoicePlayback : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~VoicePlayback() override = default;

  // Whether the system has a default output device now.
  virtual bool hasOutputDevice() const = 0;
  // Plays `filePath` from its start. Completes with true once it has been
  // played to its end, with false when it was cut short: by stop(), by
  // another play(), or by this object's destruction (then on the next turn
  // of the event loop, never inside the destructor). Throws VoiceError:
  // unreadableFile, noOutputDevice, outputFailed (the device does not start
  // or stops while playing).
  virtual QCoro::Task<bool> play(QString filePath) = 0;
  // Ends the playback in progress; nothing happens when nothing plays.
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;
};

using VoicePlaybackFactory = std::function<std::unique_ptr<VoicePlayback>()>;
void registerVoicePlaybackBackend(VoicePlaybackFactory factory);
bool hasVoicePlaybackBackend();
// A new playback from the registered backend; throws VoiceError(noOutputDevice) when none is registered.
std::unique_ptr<VoicePlayback> createVoicePlayback();

}  // namespace sonavi
