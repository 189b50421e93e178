/*
 * Holds the one registered player factory and creates players from it; registering again replaces
 * the factory for later players.
 */
#include "platform/audio_player.h"

namespace sonavi {

namespace {
// Being local to the function, the factory exists by its first use, even during static
// initialisation.
AudioPlayerFactory& backend() {
  static AudioPlayerFactory factory;
  return factory;
}
}  // namespace

void registerAudioPlayerBackend(AudioPlayerFactory factory) { backend() = std::move(factory); }

bool hasAudioPlayerBackend() { return static_cast<bool>(backend()); }

std::unique_ptr<AudioPlayer> createAudioPlayer() {
  if (!backend()) throw AudioPlayerError("音频引擎尚未初始化");
  return backend()();
}

}  // namespace sonavi
