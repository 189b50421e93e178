#pragma once

#include <QObject>
#include <QString>
#include "providers/listening_tally.h"
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "models/audio_file.h"
#include "models/playback_state.h"
#include "platform/audio_player.h"

namespace sonavi {

class AudioService;

// State holder created once by the window; emits changed() after every
// change of the file lists, and playbackStateChanged(folderId) after every
// saved position (a position is no change of any list: a file list or the
// library tab redraws the one place it shows, without reading its lists
// again).
//
// Holds the audio-file list operations of the file list, and tracks the
// playback position per folder: while a folder plays, which of its files
// plays and where is saved once a second, at every change of entry, when
// playback pauses, at a seek while paused, and once more when playback
// completes. The once-a-second saves run only while the player plays, and a
// tick that finds the place saved last saves nothing. After the end the
// saves pause; when the same source plays again they start again.
//
// Nothing is saved while the player holds no loaded entry (idle or loading),
// so the saved state is always a place in a file the user heard.
//
// Tracking belongs to the source that was loaded when it started. When
// another source is loaded into the shared player (the review screen
// playing a sentence, the player screen loading a folder), tracking ends at
// its next event or tick without saving, so the tracked folder keeps the
// state saved last before the load. The player screen starts tracking anew
// after it has loaded and started a folder.
class AudioProvider : public QObject {
  Q_OBJECT

 public:
  explicit AudioProvider(QObject* parent = nullptr);
  // A provider over a given audio service (tests use one over a fake player).
  explicit AudioProvider(AudioService& audio, QObject* parent = nullptr);
  ~AudioProvider() override;

  // --- position tracking ---
  void startPlaybackTracking(const QString& folderId, const std::vector<std::shared_ptr<AudioFile>>& files,
                             int currentIndex);
  // Saving now: false before any tracking, after another source was loaded,
  // and after the end until the same source plays again.
  bool isTracking() const { return _trackedFolderId.has_value() && !_completed; }
  std::optional<QString> trackedFolderId() const { return _trackedFolderId; }

  // --- playback-state lookups ---
  std::shared_ptr<PlaybackState> getPlaybackStateCached(const QString& folderId) const;
  std::shared_ptr<PlaybackState> getMostRecentPlaybackStateCached() const;
  void updatePlaybackStateCache(const QString& folderId, const std::shared_ptr<PlaybackState>& state);
  // Whether the once-a-second saves run (only while the tracked source plays).
  bool isTicking() const { return _timer.isActive(); }

  // --- audio-file list operations ---
  std::vector<std::shared_ptr<AudioFile>> getAudioFiles(const QString& folderId) const;
  std::shared_ptr<AudioFile> addAudioFile(std::int64_t duration, const QString& fileName, const QString& filePath,
                                          const QString& folderId);
  // Moves the entry at oldIndex to newIndex as a drag-to-reorder list reports
  // it (newIndex counts the dragged entry's old slot) and renumbers sortOrder.
  void reorderAudioFiles(const QString& folderId, int oldIndex, int newIndex);
  void deleteAudioFile(const QString& id);

  // For screens that changed audio-file records themselves.
  void notifyListeners() { emit changed(); }

 signals:
  void changed();
  // A playback state was saved for the folder (the most recent one changed too).
  void playbackStateChanged(const QString& folderId);
  // Listening time was added to today's figure (at most once a second).
  void listeningChanged();

 private:
  AudioService& _audio() const;
  void _stopTracking();
  // False (and tracking stopped) when the player no longer holds the tracked source.
  bool _stillOnTrackedSource();
  void _savePlaybackPosition();
  // Adds the real playback since the previous look to today's listening time.
  void _noteListening();

  AudioService* _audioService = nullptr;  // resolved on first use when not given

  std::map<QString, std::shared_ptr<PlaybackState>> _cache;
  std::shared_ptr<PlaybackState> _mostRecent;

  std::optional<QString> _trackedFolderId;
  std::vector<std::shared_ptr<AudioFile>> _trackedFiles;
  int _trackedIndex = 0;
  // The tracked source played to its end and has not played since.
  bool _completed = false;
  std::uint64_t _trackedSource = 0;
  Subscription _indexSubscription;
  Subscription _stateSubscription;
  Subscription _positionSubscription;
  QTimer _timer;
  ListeningTally _listening;
};

}  // namespace sonavi
