#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/audio_player.h"

namespace sonavi {

// The application's one audio player, shared by the player screen (a folder
// as a playlist) and the review screen (one file, a sentence as a clip):
// whatever one loads replaces what the other was playing.
class AudioService {
 public:
  // The process-wide instance; its player comes from the backend registered
  // at start (initAudioEngine) and lives as long as the process.
  static AudioService& instance();
  // A service over a given player (tests use a fake one).
  explicit AudioService(std::unique_ptr<AudioPlayer> player);
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  // Used directly for loop mode, speed, clip, seeking within an entry, next and previous entry.
  AudioPlayer& player() { return *_player; }

  // Loads one local file; the duration the player reports, or none. A file
  // that cannot be loaded is logged and gives none.
  QCoro::Task<std::optional<Micros>> setAudioSource(QString filePath, QString title,
                                                    std::optional<QString> currentSentence = std::nullopt,
                                                    std::optional<Micros> audioDuration = std::nullopt);
  // Loads the files as one playlist starting at initialIndex. Failures are logged.
  QCoro::Task<> setPlaylistSource(QStringList filePaths, QStringList titles, std::optional<Micros> duration,
                                  std::optional<QString> currentSentence, int initialIndex);

  // Completes once playback has started (or a short clip has already
  // ended); fails when nothing is loaded, e.g. after the chosen file could
  // not be loaded.
  QCoro::Task<> resume();
  QCoro::Task<> pause();
  QCoro::Task<> seek(Micros position);

  Micros position() const { return _player->position(); }
  std::optional<Micros> duration() const { return _player->duration(); }
  bool isPlaying() const { return _player->playing(); }
  std::optional<int> currentIndex() const { return _player->currentIndex(); }

  // Each gives its latest value to a new listener first.
  ValueStream<PlayerState>& playerStateStream() { return _player->playerStateStream(); }
  ValueStream<Micros>& positionStream() { return _player->positionStream(); }
  ValueStream<std::optional<Micros>>& durationStream() { return _player->durationStream(); }
  ValueStream<std::optional<int>>& currentIndexStream() { return _player->currentIndexStream(); }

 private:
  std::unique_ptr<AudioPlayer> _player;
};

}  // namespace sonavi
