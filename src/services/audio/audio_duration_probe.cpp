/*
 * Reads an audio file's length through a short-lived player and converts it to whole seconds.
 */
#include "services/audio/audio_duration_probe.h"

#include "platform/audio_player.h"

namespace sonavi {

QCoro::Task<std::int64_t> probeAudioDurationSeconds(QString filePath) {
  std::unique_ptr<AudioPlayer> player = createAudioPlayer();
  AudioSourceItem item;
  item.filePath = filePath;
  item.tag.id = filePath;
  item.tag.title = filePath;
  const std::optional<Micros> length = co_await player->setAudioSource(std::move(item));
  player.reset();
  if (!length || *length <= Micros{0}) co_return 0;
  // Integer division drops the fraction: 2,999,999 microseconds give 2 seconds.
  co_return static_cast<std::int64_t>(length->count() / 1000000);
}

}  // namespace sonavi
