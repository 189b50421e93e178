#pragma once

namespace sonavi {

// Makes the voice recorder and playback of the platform/voice seams the ones
// over Qt Multimedia (the app calls this once at start).
void registerQtVoiceBackend();

}  // namespace sonavi
