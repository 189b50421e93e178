#pragma once

#include <QObject>
#include <optional>

#include "platform/voice_recorder.h"

namespace sonavi {

// How one playback ended, kept apart from the playback object so that its
// awaiting coroutine can read it after that object is gone.
class PlaybackEnd : public QObject {
  Q_OBJECT

 public:
  bool done = false;
  bool playedToEnd = false;
  std::optional<VoiceError::Kind> error;

  void finish(bool toEnd, std::optional<VoiceError::Kind> why) {
    if (done) return;
    done = true;
    playedToEnd = toEnd;
    error = why;
    emit ended();  // reaches the awaiting coroutine through a queued connection
  }

 signals:
  void ended();
};

}  // namespace sonavi
