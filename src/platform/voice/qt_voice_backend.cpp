/*
 * Registers two factories, each of which builds a new Qt Multimedia object per call and hands over
 * its ownership.
 */
#include "platform/voice/qt_voice_backend.h"

#include "platform/voice/qt_voice_playback.h"
#include "platform/voice/qt_voice_recorder.h"

namespace sonavi {

void registerQtVoiceBackend() {
  registerVoiceRecorderBackend([] { return std::make_unique<QtVoiceRecorder>(); });
  registerVoicePlaybackBackend([] { return std::make_unique<QtVoicePlayback>(); });
}

}  // namespace sonavi
