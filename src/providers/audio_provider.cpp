/*
 * Follows the shared player and records how far a folder has been played, and edits the folder's
 * file list in storage. The timer and three player subscriptions all lead to
 * _savePlaybackPosition(), which first passes a look at the player to the listening tally, then
 * writes the place to storage, updates the cache and emits the signal. _trackedFolderId tells
 * whether tracking is on, and the source generation taken at the start tells whether the player
 * still holds the same source. The list operations go straight to storage and emit changed()
 * afterwards.
 */
#include "providers/audio_provider.h"

#include <QDebug>
#include <QUuid>
#include <algorithm>

#include "services/audio/audio_service.h"
#include "services/storage/listening_records.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"

namespace sonavi {

AudioProvider::AudioProvider(QObject* parent) : QObject(parent) {
  _timer.setInterval(1000);
  connect(&_timer, &QTimer::timeout, this, [this] { _savePlaybackPosition(); });
}

// Delegates so that the timer is set up in one place. The service is not owned and must outlive
// its use here.
AudioProvider::AudioProvider(AudioService& audio, QObject* parent) : AudioProvider(parent) { _audioService = &audio; }

AudioProvider::~AudioProvider() = default;

AudioService& AudioProvider::_audio() const {
  // The service is looked up late, so building a provider does not touch the singleton; the
  // const_cast lets const callers fill in the pointer.
  if (!_audioService) const_cast<AudioProvider*>(this)->_audioService = &AudioService::instance();
  return *_audioService;
}

// ----- position tracking -----

void AudioProvider::startPlaybackTracking(const QString& folderId, const std::vector<std::shared_ptr<AudioFile>>& files,
                                          int currentIndex) {
  // Ends the earlier subscriptions and timer first, so none of their events can act on the new
  // folder's state.
  _stopTracking();
  AudioPlayer& player = _audio().player();
  _trackedFolderId = folderId;
  _trackedFiles = files;
  _trackedIndex = currentIndex;
  // Taken when tracking starts, so the caller must have loaded the folder already; a later load
  // would change the generation and end tracking at the next event.
  _trackedSource = player.sourceGeneration();

  _completed = false;
  _listening.reset();

  _indexSubscription = player.currentIndexStream().listen([this](const std::optional<int>& index) {
    if (!index || *index == _trackedIndex) return;
    if (!_stillOnTrackedSource()) return;
    _trackedIndex = *index;
    // After the end the player may still shuffle its index; the place saved
    // at the end stays until playback starts again.
    if (_completed) return;
    _savePlaybackPosition();
  });
  _stateSubscription = player.playerStateStream().listen([this](const PlayerState& state) {
    if (!_stillOnTrackedSource()) return;
    if (state.processingState == ProcessingState::completed) {
      if (_completed) return;
      // The end itself is saved here, before _completed makes the index and position listeners
      // ignore what follows.
      _savePlaybackPosition();
      // The file stays tracked: played again from the list or the button,
      // its new position is saved as before.
      _completed = true;
      _timer.stop();
      return;
    }
    if (_completed) {
      // Events after the end are ignored until one reports playing outside the completed state;
      // that one resumes the ticks and saves at once.
      if (!state.playing) return;
      _completed = false;
      _timer.start();
      _savePlaybackPosition();
      return;
    }
    // Ticks only while playing; a pause saves the place it stopped at.
    if (state.playing) {
      if (!_timer.isActive()) _timer.start();
    } else if (_timer.isActive()) {
      _timer.stop();
      _savePlaybackPosition();
    }
  });
  // A seek while paused moves the place without a tick to save it.
  _positionSubscription = player.positionStream().listen([this](const Micros&) {
    if (_timer.isActive() || _completed || !_trackedFolderId) return;
    _savePlaybackPosition();
  });
  // Playback may have begun before the subscriptions, so the current state is checked here rather
  // than waiting for a change.
  if (player.playerState().playing) _timer.start();
  _savePlaybackPosition();
}

// Can run inside one of the player's callbacks, through _stillOnTrackedSource(). The cache and
// _mostRecent are kept, so lookups still give the last saved place after tracking ends.
void AudioProvider::_stopTracking() {
  _indexSubscription.cancel();
  _stateSubscription.cancel();
  _positionSubscription.cancel();
  _timer.stop();
  _completed = false;
  _trackedFolderId.reset();
  _trackedFiles.clear();
  _trackedIndex = 0;
  _listening.reset();
}

bool AudioProvider::_stillOnTrackedSource() {
  if (!_trackedFolderId) return false;
  if (_audio().player().sourceGeneration() == _trackedSource) return true;
  _stopTracking();
  return false;
}

void AudioProvider::_savePlaybackPosition() {
  if (!_trackedFolderId || _trackedFiles.empty()) return;
  if (!_stillOnTrackedSource()) return;
  const AudioPlayer& player = _audio().player();
  // Idle or loading, the player holds no file of the folder (an entry that
  // could not be loaded, the next one still opening): its position is none
  // the user reached, so the saved one stays.
  const ProcessingState processing = player.playerState().processingState;
  if (processing == ProcessingState::idle || processing == ProcessingState::loading) return;
  const int count = static_cast<int>(_trackedFiles.size());
  int index = _trackedIndex;
  // The player's own index wins when it lies within the tracked list; _trackedIndex serves when
  // the player reports none or one out of range.
  if (const auto current = player.currentIndex(); current && *current >= 0 && *current < count) index = *current;
  if (index < 0 || index >= count) return;
  // Runs before the check for an unchanged place, so the tally gets its look even when no position
  // needs writing.
  _noteListening();
  const auto& file = _trackedFiles[static_cast<std::size_t>(index)];
  // Microseconds become whole milliseconds: 1234567 gives 1234. An unknown duration is stored as
  // 0.
  const std::int64_t position = player.position().count() / 1000;
  const std::int64_t duration = player.duration() ? player.duration()->count() / 1000 : 0;
  // The place saved last: nothing to write, nobody to tell.
  if (const auto it = _cache.find(*_trackedFolderId); it != _cache.end() && it->second &&
      it->second == _mostRecent && it->second->audioFileId == file->id && it->second->position == position &&
      it->second->duration == duration) {
    // The entry must also be _mostRecent: returning to the same place in a folder after another
    // one was saved has to write again, or the other folder would remain the most recent.
    return;
  }

  auto state = std::make_shared<PlaybackState>();
  state->folderId = *_trackedFolderId;
  state->audioFileId = file->id;
  state->fileName = file->fileName;
  state->position = position;
  state->duration = duration;
  state->updatedAt = AppDateUtils::now();

  // A copy, because slots run during the emit below and one that restarts tracking would reset
  // _trackedFolderId while its reference is in use.
  const QString folderId = *_trackedFolderId;
  // Storage comes before the cache: if the write throws, the cache keeps the old place and the
  // next tick does not mistake the new one for saved.
  StorageService::instance().savePlaybackStateDirect(state);
  updatePlaybackStateCache(folderId, state);
}

void AudioProvider::_noteListening() {
  const AudioPlayer& player = _audio().player();
  ListeningTally::Look look;
  // A player can still report playing after reaching the end, so completed counts as not playing.
  look.playing = player.playerState().playing && player.playerState().processingState != ProcessingState::completed;
  look.entry = player.currentIndex().value_or(_trackedIndex);
  look.positionMs = player.position().count() / 1000;
  look.speed = player.speed();
  look.clockMs = AppDateUtils::now().millis();
  const std::int64_t heard = _listening.take(look);
  if (heard <= 0) return;
  try {
    const DateTime today = AppDateUtils::todayLocal();
    // The whole amount goes to the local date at the time of this look, even when part of it was
    // heard before midnight.
    StorageService::instance().listening().add(QDate(today.year(), today.month(), today.day()), heard);
  } catch (const std::exception& e) {
    // A failed write is logged and not passed on, so the position save that called this still goes
    // ahead.
    qDebug().noquote() << "[AudioProvider] listening time not saved:" << e.what();
    return;
  }
  emit listeningChanged();
}

// ----- playback-state lookups -----

std::shared_ptr<PlaybackState> AudioProvider::getPlaybackStateCached(const QString& folderId) const {
  // A null entry in the cache is returned as it is, without asking storage. A miss reads storage
  // but does not fill the cache.
  if (auto it = _cache.find(folderId); it != _cache.end()) return it->second;
  return StorageService::instance().getPlaybackState(folderId);
}

std::shared_ptr<PlaybackState> AudioProvider::getMostRecentPlaybackStateCached() const {
  if (_mostRecent) return _mostRecent;
  return StorageService::instance().getMostRecentPlaybackState();
}

// The state passed in becomes the most recent whatever its updatedAt says. Passing null makes the
// most-recent lookup fall back to storage.
void AudioProvider::updatePlaybackStateCache(const QString& folderId, const std::shared_ptr<PlaybackState>& state) {
  _cache[folderId] = state;
  _mostRecent = state;
  emit playbackStateChanged(folderId);
}

// ----- audio-file list operations -----

std::vector<std::shared_ptr<AudioFile>> AudioProvider::getAudioFiles(const QString& folderId) const {
  return StorageService::instance().getAudioFilesByFolder(folderId);
}

std::shared_ptr<AudioFile> AudioProvider::addAudioFile(std::int64_t duration, const QString& fileName,
                                                       const QString& filePath, const QString& folderId) {
  auto& storage = StorageService::instance();
  auto file = std::make_shared<AudioFile>();
  file->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  file->folderId = folderId;
  file->filePath = filePath;
  file->fileName = fileName;
  file->duration = duration;
  file->createdAt = AppDateUtils::now();
  file->isProcessed = false;
  file->storageType = StorageType::external;
  file->updatedAt = AppDateUtils::stampNow();
  file->isDeleted = false;
  file->objectKey.reset();
  // One past the highest order in the folder, so the new file comes last.
  file->sortOrder = storage.getMaxSortOrder(folderId) + 1;
  storage.addAudioFile(file);
  emit changed();
  return file;
}

void AudioProvider::reorderAudioFiles(const QString& folderId, int oldIndex, int newIndex) {
  auto files = getAudioFiles(folderId);
  const int count = static_cast<int>(files.size());
  if (oldIndex < 0 || oldIndex >= count) return;
  newIndex = std::clamp(newIndex, 0, count);
  // Removing the entry shifts the later ones down by one. In A B C D, moving 0 to 3 becomes 2 and
  // gives B C A D, while moving 3 to 1 needs no shift and gives A D B C. A target equal to count
  // is always lowered, so the insert stays in range.
  if (oldIndex < newIndex) --newIndex;
  auto moved = files[static_cast<std::size_t>(oldIndex)];
  files.erase(files.begin() + oldIndex);
  files.insert(files.begin() + newIndex, moved);
  // Renumbers the whole list from 0, which also closes gaps left by deleted files.
  for (int i = 0; i < count; ++i) files[static_cast<std::size_t>(i)]->sortOrder = i;
  StorageService::instance().updateAudioFilesOrder(files);
  emit changed();
}

// Touches neither the tracked files nor the cached playback states, which may still refer to this
// id.
void AudioProvider::deleteAudioFile(const QString& id) {
  StorageService::instance().deleteAudioFile(id);
  emit changed();
}

}  // namespace sonavi
