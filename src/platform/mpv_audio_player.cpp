#include "platform/mpv_audio_player.h"

#include <QThreadPool>

#include "platform/mpv_library.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cmath>

namespace sonavi {

namespace {

using namespace std::chrono_literals;

constexpr auto kLoadTimeout = 15s;
constexpr auto kSeekTimeout = 5s;
constexpr auto kPlayTimeout = 5s;
constexpr auto kPropertyTimeout = 1s;

// Reply ids of the observed properties.
enum PropertyId : std::uint64_t {
  kPause = 1,
  kEofReached,
  kSeeking,
  kPausedForCache,
  kCoreIdle,
  kIdleActive,
  kTimePos,
  kDuration,
};

Micros secondsToMicros(double seconds) { return Micros(std::llround(seconds * 1e6)); }

QByteArray secondsText(Micros t) {
  return QByteArray::number(static_cast<double>(t.count()) / 1e6, 'f', 6);
}

// A value inside an mpv option list, quoted by length so that commas,
// equals signs and quotes in it stay literal.
QByteArray quotedOptionValue(const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  return "%" + QByteArray::number(utf8.size()) + "%" + utf8;
}

// What mpv is given for a local file. Anything that is not a file path mpv
// could open as a file (an empty text, a directory, which mpv would expand
// into a playlist) becomes the empty text, which mpv fails to load, so the
// playlist keeps its indices.
QByteArray mpvPathFor(const QString& filePath) {
  if (filePath.isEmpty()) return {};
  const QFileInfo info(filePath);
  if (info.isDir()) return {};
  return QDir::toNativeSeparators(info.absoluteFilePath()).toUtf8();
}

void setOption(mpv_handle* mpv, const char* name, const QByteArray& value) {
  const int r = mpvApi().set_option_string(mpv, name, value.constData());
  if (r < 0) qDebug().noquote() << QStringLiteral("[MpvAudioPlayer] option %1: %2").arg(QLatin1String(name), QLatin1String(mpvApi().error_string(r)));
}

}  // namespace

void initAudioEngine() {
  // libmpv parses and prints numbers with the C locale only.
  std::setlocale(LC_NUMERIC, "C");
  // libmpv itself loads when the first player is used (mpvApi()).
  registerAudioPlayerBackend([] { return std::make_unique<MpvAudioPlayer>(); });
}

void preloadAudioEngineInBackground() {
  QThreadPool::globalInstance()->start([] {
    try {
      mpvApi();
    } catch (const std::exception&) {
      // The first player loads it again and tells the user why it failed.
    }
  });
}

MpvAudioPlayer::MpvAudioPlayer() : MpvAudioPlayer(Options{}) {}

MpvAudioPlayer::MpvAudioPlayer(const Options& options) : _options(options) {}

void MpvAudioPlayer::_start() {
  if (_mpv) return;
  const Options& options = _options;
  _mpv = mpvApi().create();
  if (!_mpv) throw AudioPlayerError("无法创建 libmpv 播放器");
  // Audio only, no window, no user configuration or scripts, nothing fetched.
  setOption(_mpv, "config", "no");
  setOption(_mpv, "load-scripts", "no");
  setOption(_mpv, "ytdl", "no");
  setOption(_mpv, "osc", "no");
  setOption(_mpv, "terminal", "no");
  setOption(_mpv, "input-default-bindings", "no");
  setOption(_mpv, "input-vo-keyboard", "no");
  setOption(_mpv, "vo", "null");
  setOption(_mpv, "vid", "no");
  setOption(_mpv, "audio-display", "no");
  setOption(_mpv, "load-unsafe-playlists", "no");
  setOption(_mpv, "resume-playback", "no");
  setOption(_mpv, "save-position-on-quit", "no");
  setOption(_mpv, "audio-client-name", "Sonavi");
  if (!options.audioOutput.isEmpty()) setOption(_mpv, "ao", options.audioOutput.toUtf8());
  setOption(_mpv, "audio-fallback-to-null", "yes");
  // Speed changes keep the pitch; seeks land on the exact sample.
  setOption(_mpv, "audio-pitch-correction", "yes");
  setOption(_mpv, "hr-seek", "yes");
  // Stay alive without a source; at the end of the last entry keep the file
  // loaded and pause, which is how "completed" shows.
  setOption(_mpv, "idle", "yes");
  setOption(_mpv, "keep-open", "yes");
  // Each entry plays out to its end before the next one opens. Gapless (mpv's
  // default "weak") ends an entry as soon as its last samples are in the
  // output's buffer and goes on filling it with the next file; when the next
  // file then fails and mpv goes idle, the buffered end of the entry is lost
  // and its last position is far from its end.
  setOption(_mpv, "gapless-audio", "no");
  setOption(_mpv, "pause", "yes");
  const int r = mpvApi().initialize(_mpv);
  if (r < 0) {
    mpvApi().terminate_destroy(_mpv);
    _mpv = nullptr;
    throw AudioPlayerError(std::string("libmpv 初始化失败: ") + mpvApi().error_string(r));
  }
  mpvApi().observe_property(_mpv, kPause, "pause", MPV_FORMAT_FLAG);
  mpvApi().observe_property(_mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  mpvApi().observe_property(_mpv, kSeeking, "seeking", MPV_FORMAT_FLAG);
  mpvApi().observe_property(_mpv, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
  mpvApi().observe_property(_mpv, kCoreIdle, "core-idle", MPV_FORMAT_FLAG);
  mpvApi().observe_property(_mpv, kIdleActive, "idle-active", MPV_FORMAT_FLAG);
  mpvApi().observe_property(_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpvApi().observe_property(_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpvApi().set_wakeup_callback(_mpv, &MpvAudioPlayer::_onWakeup, this);
  // What was set before the core started.
  if (_speed != 1.0) mpvApi().set_property(_mpv, "speed", MPV_FORMAT_DOUBLE, &_speed);
  _applyLoopMode();
}

MpvAudioPlayer::~MpvAudioPlayer() {
  *_alive = false;
  if (_mpv) {
    // After this returns mpv calls no more wakeups; posted drains die with this object.
    mpvApi().set_wakeup_callback(_mpv, nullptr, nullptr);
    mpvApi().terminate_destroy(_mpv);
  }
  // Coroutines still waiting on this player resume later and fail.
  for (auto& waiter : _waiters) {
    waiter->timer.reset();
    waiter->result = WaitResult::released;
    auto handle = waiter->handle;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
}

// ----- events -----

void MpvAudioPlayer::_onWakeup(void* context) {
  // Called on one of mpv's threads: only post to the UI thread.
  auto* self = static_cast<MpvAudioPlayer*>(context);
  if (self->_wakeupPending.exchange(true)) return;
  QMetaObject::invokeMethod(self, [self] { self->_drainEvents(); }, Qt::QueuedConnection);
}

void MpvAudioPlayer::_drainEvents() {
  if (_draining) {
    if (!_wakeupPending.exchange(true)) {
      QMetaObject::invokeMethod(this, [this] { _drainEvents(); }, Qt::QueuedConnection);
    }
    return;
  }
  _wakeupPending = false;
  _draining = true;
  for (;;) {
    mpv_event* event = mpvApi().wait_event(_mpv, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    _handleEvent(*event);
  }
  _draining = false;
  _settleAfterFailure();
  auto alive = _alive;
  _publish();
  if (!*alive) return;
  _resumeWaiters();
}

void MpvAudioPlayer::_handleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* p = static_cast<const mpv_event_property*>(event.data);
      const bool flag = p->format == MPV_FORMAT_FLAG && *static_cast<const int*>(p->data) != 0;
      const std::optional<double> number =
          p->format == MPV_FORMAT_DOUBLE ? std::optional<double>(*static_cast<const double*>(p->data)) : std::nullopt;
      switch (event.reply_userdata) {
        case kPause:
          _pause = flag;
          if (!_pause) _pausedSeekTarget.reset();
          break;
        case kEofReached: _eofReached = flag; break;
        case kSeeking: _seeking = flag; break;
        case kPausedForCache: _pausedForCache = flag; break;
        case kCoreIdle: _coreIdle = flag; break;
        case kIdleActive: _idleActive = flag; break;
        // Between entries (and after the last one) the position and length
        // stay those of the entry that played last, so that nobody takes
        // "no file" for position 0 of that entry; a new entry's values are
        // read once it is loaded.
        case kTimePos:
          if (number && _fileLoaded) _timePos = *number;
          break;
        case kDuration:
          if (number && _fileLoaded) _durationSeconds = number;
          break;
        default: break;
      }
      break;
    }
    case MPV_EVENT_START_FILE: {
      const auto* s = static_cast<const mpv_event_start_file*>(event.data);
      if (_awaitedEntryId != 0 && s->playlist_entry_id != _awaitedEntryId) {
        // mpv moving on by itself from an awaited entry that failed: not
        // ours, the caller chose that entry (see _stopAtFailedEntry).
        _startedEntryId = 0;
        break;
      }
      _startedEntryId = s->playlist_entry_id;
      _pausedSeekTarget.reset();
      _fileLoading = true;
      _fileLoaded = false;
      _eofReached = false;
      _entryFailedOnItsOwn = false;
      _endedOnFailure = false;
      if (_clipSet) {
        // The clip was made of the previous file's own options.
        _clipSet = false;
        _clipStart.reset();
        _clipEnd.reset();
        _applyLoopMode();
      }
      break;
    }
    case MPV_EVENT_FILE_LOADED: {
      if (_startedEntryId == 0) break;  // the file of a source that was replaced
      _fileLoading = false;
      _fileLoaded = true;
      _loadedEntryId = _startedEntryId;
      _restartsAtLoad = _restartCount;
      std::int64_t pos = -1;
      if (_arrangedIndex) {
        // Loaded alone; the index it will have once the others are around it.
        _playlistPos = *_arrangedIndex;
      } else if (mpvApi().get_property(_mpv, "playlist-pos", MPV_FORMAT_INT64, &pos) >= 0 && pos >= 0) {
        _playlistPos = pos;
      }
      double d = 0;
      if (mpvApi().get_property(_mpv, "duration", MPV_FORMAT_DOUBLE, &d) >= 0) _durationSeconds = d;
      else _durationSeconds.reset();
      double t = 0;
      _timePos = mpvApi().get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0 ? t : 0;
      break;
    }
    case MPV_EVENT_END_FILE: {
      const auto* e = static_cast<const mpv_event_end_file*>(event.data);
      if (e->playlist_entry_id == _startedEntryId) {
        if (e->reason == MPV_END_FILE_REASON_EOF && _fileLoaded) {
          // Played to its end (or its clip's): mpv's last position lags
          // behind it by what the output still had to play.
          if (const std::optional<double> end = _endSeconds()) _timePos = *end;
          _pausedSeekTarget.reset();
        }
        _fileLoading = false;
        _fileLoaded = false;
      }
      if (e->reason == MPV_END_FILE_REASON_ERROR) {
        const QString error = QString::fromUtf8(mpvApi().error_string(e->error));
        _failedEntries[e->playlist_entry_id] = error;
        qDebug().noquote() << QStringLiteral("[MpvAudioPlayer] 无法播放条目 %1: %2").arg(e->playlist_entry_id).arg(error);
        // Nobody waits for this entry: mpv moved to it when the one before
        // ended. It counts as ended too; mpv goes on to the next entry by
        // itself, or goes idle after the last (see _settleAfterFailure).
        if (_awaitedEntryId == 0) _entryFailedOnItsOwn = true;
      }
      break;
    }
    case MPV_EVENT_SEEK: ++_seekCount; break;
    case MPV_EVENT_PLAYBACK_RESTART:
      _seeksDoneAtRestart = _seekCount;
      ++_restartCount;
      break;
    default: break;
  }
}

std::optional<double> MpvAudioPlayer::_endSeconds() const {
  return _clipSet && _clipEnd ? _clipEnd : _durationSeconds;
}

void MpvAudioPlayer::_publish() {
  ProcessingState processing = ProcessingState::ready;
  if (_fileLoading) {
    processing = ProcessingState::loading;
  } else if (!_fileLoaded) {
    // Not idle until mpv says so: between two entries it is on its way to the next.
    processing = _endedOnFailure ? ProcessingState::completed
                 : _idleActive   ? ProcessingState::idle
                                 : ProcessingState::loading;
  } else if (_eofReached && _pause && !_pauseRequested) {
    // keep-open paused at the end of the last entry (or of the clip). mpv's
    // last time-pos may still lag behind that end by what the output held,
    // when no later one came before the pause.
    processing = ProcessingState::completed;
    if (const std::optional<double> end = _endSeconds()) _timePos = *end;
  } else if (_seeking || _pausedForCache) {
    processing = ProcessingState::buffering;
  }
  // Each delivery may run code that releases this player.
  auto alive = _alive;
  // Right after a loop restart mpv reports the new start minus the audio
  // still buffered from the old pass, which can be below zero.
  _position.update(secondsToMicros(std::max(0.0, _pausedSeekTarget.value_or(_timePos))));
  if (!*alive) return;
  _duration.update(_durationSeconds ? std::optional<Micros>(secondsToMicros(*_durationSeconds)) : std::nullopt);
  if (!*alive) return;
  // The state before the index: a listener of the index reads a state that
  // already says the new entry is loaded.
  _playerState.update(PlayerState{!_pause, processing});
  if (!*alive) return;
  if (_fileLoaded && _playlistPos >= 0) _currentIndex.update(static_cast<int>(_playlistPos));
}

void MpvAudioPlayer::_settleAfterFailure() {
  // mpv went idle right after an entry it moved to by itself failed: there
  // was no entry left, so the list ended there, as at the end of its last
  // file (keep-open would pause there; idle mode leaves "pause" as it was).
  if (!_entryFailedOnItsOwn || !_idleActive || _fileLoading || _fileLoaded) return;
  _entryFailedOnItsOwn = false;
  _endedOnFailure = true;
  _pauseRequested = false;
  _pause = true;
  int yes = 1;
  mpvApi().set_property(_mpv, "pause", MPV_FORMAT_FLAG, &yes);
}

void MpvAudioPlayer::_stopAtFailedEntry() {
  // The caller chose this entry; mpv would go on to the next one by itself
  // and a later play() would play a file nobody chose. Stop there, paused,
  // keeping the list so that another entry can still be chosen.
  _pauseRequested = true;
  _pause = true;
  int yes = 1;
  mpvApi().set_property(_mpv, "pause", MPV_FORMAT_FLAG, &yes);
  _command({"stop", "keep-playlist"}, "stop");
  _startedEntryId = 0;
  _fileLoading = false;
  _fileLoaded = false;
  _entryFailedOnItsOwn = false;
  _endedOnFailure = false;
  _publish();
}

void MpvAudioPlayer::_applyLoopMode() {
  // A clip plays once, whatever the mode: mpv's loop-file would go back to
  // the file's start instead of the clip's, and loop-playlist would reload
  // the entry without the clip's options. The mode applies again once the
  // clip is removed or the entry changes.
  if (!_mpv) return;  // applied when the core starts
  const LoopMode effective = _clipSet ? LoopMode::off : _loopMode;
  mpvApi().set_property_string(_mpv, "loop-file", effective == LoopMode::one ? "inf" : "no");
  mpvApi().set_property_string(_mpv, "loop-playlist", effective == LoopMode::all ? "inf" : "no");
}

void MpvAudioPlayer::ConditionAwaiter::await_suspend(std::coroutine_handle<> handle) {
  waiter = std::make_shared<Waiter>();
  waiter->condition = condition;
  waiter->handle = handle;
  waiter->timer = std::make_unique<QTimer>();
  waiter->timer->setSingleShot(true);
  MpvAudioPlayer* p = player;
  std::weak_ptr<Waiter> weak = waiter;
  QObject::connect(waiter->timer.get(), &QTimer::timeout, player, [p, weak] {
    auto w = weak.lock();
    if (!w) return;
    p->_waiters.remove(w);
    w->result = WaitResult::timedOut;
    auto h = w->handle;
    // Let the timer's slot return before the coroutine goes on (it may drop the timer).
    QMetaObject::invokeMethod(QCoreApplication::instance(), [h, w] { h.resume(); }, Qt::QueuedConnection);
  });
  waiter->timer->start(timeout);
  player->_waiters.push_back(waiter);
}

void MpvAudioPlayer::_resumeWaiters() {
  std::vector<std::shared_ptr<Waiter>> ready;
  for (auto it = _waiters.begin(); it != _waiters.end();) {
    if ((*it)->condition()) {
      ready.push_back(*it);
      it = _waiters.erase(it);
    } else {
      ++it;
    }
  }
  auto alive = _alive;
  for (auto& w : ready) {
    w->timer.reset();
    if (!*alive) w->result = WaitResult::released;
    w->handle.resume();
  }
}

// ----- commands -----

void MpvAudioPlayer::_command(const std::vector<QByteArray>& args, const char* what) {
  _start();
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& a : args) argv.push_back(a.constData());
  argv.push_back(nullptr);
  const int r = mpvApi().command(_mpv, argv.data());
  if (r < 0) throw AudioPlayerError(std::string(what) + ": " + mpvApi().error_string(r));
}

std::int64_t MpvAudioPlayer::_entryIdAt(int index) const {
  std::int64_t id = 0;
  if (!_mpv) return 0;
  const QByteArray name = "playlist/" + QByteArray::number(index) + "/id";
  if (mpvApi().get_property(_mpv, name.constData(), MPV_FORMAT_INT64, &id) < 0) return 0;
  return id;
}

int MpvAudioPlayer::_playlistCount() const {
  std::int64_t count = 0;
  if (!_mpv) return 0;  // nothing was ever loaded
  if (mpvApi().get_property(_mpv, "playlist-count", MPV_FORMAT_INT64, &count) < 0) return 0;
  return static_cast<int>(count);
}

QCoro::Task<> MpvAudioPlayer::_awaitEntryLoaded(std::int64_t entryId) {
  const std::uint64_t generation = sourceGeneration();
  _awaitedEntryId = entryId;
  // The entry may have been loaded before (played again after the end of the
  // list) or have failed before (its file may be there now): only what
  // happens from now on counts.
  _loadedEntryId = 0;
  _failedEntries.erase(entryId);
  const auto result = co_await _waitUntil(
      [this, entryId, generation] {
        // Loaded, and the first playback restart (mpv's own start-up seek) is done.
        return (_loadedEntryId == entryId && _restartCount > _restartsAtLoad) || _failedEntries.count(entryId) > 0 ||
               sourceGeneration() != generation;
      },
      kLoadTimeout);
  if (result == WaitResult::released) throw AudioPlayerError("播放器已释放");
  // A newer load waits for its own entry.
  if (sourceGeneration() != generation) throw AudioPlayerError("音源已被替换");
  if (auto it = _failedEntries.find(entryId); it != _failedEntries.end()) {
    // _awaitedEntryId stays on the failed entry until the next load or
    // seek, so that events of the entry mpv may already have started
    // after it are not taken for ours.
    const QString error = it->second;
    _stopAtFailedEntry();
    throw AudioPlayerError(QStringLiteral("无法加载音频: %1").arg(error).toStdString());
  }
  if (_awaitedEntryId == entryId) _awaitedEntryId = 0;
  if (result == WaitResult::timedOut) throw AudioPlayerError("加载音频超时");
}

QCoro::Task<std::optional<Micros>> MpvAudioPlayer::loadSource(std::vector<AudioSourceItem> items, int initialIndex) {
  if (items.empty()) throw AudioPlayerError("播放列表为空");
  if (initialIndex < 0 || initialIndex >= static_cast<int>(items.size())) {
    throw AudioPlayerError(QStringLiteral("播放列表起始位置无效: %1").arg(initialIndex).toStdString());
  }
  _start();
  int yes = 1;
  mpvApi().set_property(_mpv, "pause", MPV_FORMAT_FLAG, &yes);
  _pauseRequested = true;
  _clipStart.reset();
  _clipEnd.reset();
  _clipSet = false;
  _applyLoopMode();
  _failedEntries.clear();
  _entryFailedOnItsOwn = false;
  _endedOnFailure = false;

  // The chosen entry is loaded alone, replacing whatever was there, and the
  // others are put around it only once it has loaded. libmpv 0.35 starts
  // the first entry of a player that has never played as soon as anything
  // is appended, whatever is asked next: five "append" then
  // "playlist-play-index 4" on a new player play entry 0, and playlist-pos
  // stays 0, so a wait for entry 4 never ends. "replace" starts the file it
  // is given, new player or not, and entries added after the load leave
  // the loaded one playing ("insert-at" is newer than 0.35, so they are
  // appended and the chosen one is moved into its place).
  _startedEntryId = 0;  // events of the entry that was playing are not the new one's
  _fileLoading = true;
  _fileLoaded = false;
  _eofReached = false;
  _timePos = 0;
  _durationSeconds.reset();
  _arrangedIndex = initialIndex;
  _playlistPos = initialIndex;
  _pausedSeekTarget.reset();
  _position.update(Micros{0});
  _duration.update(std::nullopt);
  _currentIndex.update(initialIndex);
  const std::uint64_t generation = sourceGeneration();
  std::int64_t target = _loadFile(items[static_cast<std::size_t>(initialIndex)], "replace");
  if (target == 0) target = _entryIdAt(0);
  const auto alive = _alive;
  std::exception_ptr failure;
  try {
    co_await _awaitEntryLoaded(target);
  } catch (...) {
    failure = std::current_exception();
  }
  // A released player is gone; a newer load has its own list; a failed
  // entry keeps the list for a later seek.
  if (!*alive) throw AudioPlayerError("播放器已释放");
  if (sourceGeneration() == generation) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      if (i != initialIndex) _loadFile(items[static_cast<std::size_t>(i)], "append");
    }
    if (initialIndex > 0) {
      // Moves entry 0 before the entry at initialIndex + 1: it ends up at initialIndex.
      _command({"playlist-move", "0", QByteArray::number(initialIndex + 1)}, "playlist-move");
    }
    _arrangedIndex.reset();
  }
  if (failure) std::rethrow_exception(failure);
  _publish();
  co_return duration();
}

std::int64_t MpvAudioPlayer::_loadFile(const AudioSourceItem& item, const char* flags) {
  const QByteArray path = mpvPathFor(item.filePath);
  const QByteArray options = "force-media-title=" + quotedOptionValue(item.tag.title);
  mpv_node_list map{};
  char* keys[4] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                   const_cast<char*>("options")};
  mpv_node values[4];
  values[0].format = MPV_FORMAT_STRING;
  values[0].u.string = const_cast<char*>("loadfile");
  values[1].format = MPV_FORMAT_STRING;
  values[1].u.string = const_cast<char*>(path.constData());
  values[2].format = MPV_FORMAT_STRING;
  values[2].u.string = const_cast<char*>(flags);
  values[3].format = MPV_FORMAT_STRING;
  values[3].u.string = const_cast<char*>(options.constData());
  map.num = 4;
  map.keys = keys;
  map.values = values;
  mpv_node command{};
  command.format = MPV_FORMAT_NODE_MAP;
  command.u.list = &map;
  mpv_node result{};
  _start();
  const int r = mpvApi().command_node(_mpv, &command, &result);
  if (r < 0) throw AudioPlayerError(std::string("loadfile: ") + mpvApi().error_string(r));
  std::int64_t id = 0;
  if (result.format == MPV_FORMAT_NODE_MAP) {
    for (int i = 0; i < result.u.list->num; ++i) {
      if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
          result.u.list->values[i].format == MPV_FORMAT_INT64) {
        id = result.u.list->values[i].u.int64;
      }
    }
  }
  mpvApi().free_node_contents(&result);
  return id;
}

QCoro::Task<> MpvAudioPlayer::play() {
  if (_endedOnFailure && _playlistPos >= 0) {
    // The list ended at an entry that could not be loaded: play the last
    // entry that played again from its start, as at the end of a list.
    co_await seek(Micros{0}, static_cast<int>(_playlistPos));
  } else if (playerState().processingState == ProcessingState::completed) {
    // Playing again after the end starts over from the clip's start.
    co_await _seekWithinLoaded(_clipStartOrZero());
  }
  if (!_fileLoaded && !_fileLoading) throw AudioPlayerError("没有可播放的音频");
  _pauseRequested = false;
  int no = 0;
  mpvApi().set_property(_mpv, "pause", MPV_FORMAT_FLAG, &no);
  // Done once audio runs, once the file or clip has ended, or when nothing
  // is left that could run. A clip that fits in the output's buffer can
  // end before mpv ever reports the core running: "core-idle" goes false
  // and true again between two notifications, which mpv merges into none.
  const auto result = co_await _waitUntil(
      [this] {
        return (!_pause && !_coreIdle && _fileLoaded) || (_fileLoaded && _eofReached) || _endedOnFailure ||
               (!_fileLoading && !_fileLoaded);
      },
      kPlayTimeout);
  if (result == WaitResult::released) throw AudioPlayerError("播放器已释放");
}

QCoro::Task<> MpvAudioPlayer::pause() {
  _pauseRequested = true;
  // A core that never started has nothing playing.
  if (!_mpv) co_return;
  int yes = 1;
  mpvApi().set_property(_mpv, "pause", MPV_FORMAT_FLAG, &yes);
  const auto result = co_await _waitUntil([this] { return _pause; }, kPropertyTimeout);
  if (result == WaitResult::released) throw AudioPlayerError("播放器已释放");
}

Micros MpvAudioPlayer::_clipStartOrZero() const { return _clipStart.value_or(Micros{0}); }

QCoro::Task<> MpvAudioPlayer::_seekWithinLoaded(Micros position) {
  if (!_fileLoaded) co_return;
  if (position < Micros{0}) position = Micros{0};
  _pausedSeekTarget.reset();
  // Done at the first playback restart that follows this seek (not one of the load).
  const std::uint64_t seeksBefore = _seekCount;
  _command({"seek", secondsText(position), "absolute+exact"}, "seek");
  const auto result = co_await _waitUntil(
      [this, seeksBefore] { return _seeksDoneAtRestart > seeksBefore || !_fileLoaded; }, kSeekTimeout);
  if (result == WaitResult::released) throw AudioPlayerError("播放器已释放");
  double t = 0;
  if (mpvApi().get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0) _timePos = t;
  // Paused after an exact seek, mpv's time-pos subtracts an output delay
  // that can be off by a few hundred milliseconds after the output was
  // reconfigured for another format; playback resumes at the target, so
  // that is the position until it runs again.
  if (_pause && _fileLoaded && (!_durationSeconds || position <= secondsToMicros(*_durationSeconds))) {
    _pausedSeekTarget = static_cast<double>(position.count()) / 1e6;
  }
  int eofFlag = 0;
  if (mpvApi().get_property(_mpv, "eof-reached", MPV_FORMAT_FLAG, &eofFlag) >= 0) _eofReached = eofFlag != 0;
  _publish();
}

QCoro::Task<> MpvAudioPlayer::seek(Micros position, std::optional<int> index) {
  if (index && (!_fileLoaded || *index != _playlistPos)) {
    if (*index < 0 || *index >= _playlistCount()) {
      throw AudioPlayerError(QStringLiteral("播放列表中没有第 %1 项").arg(*index).toStdString());
    }
    const std::int64_t target = _entryIdAt(*index);
    _command({"playlist-play-index", QByteArray::number(*index)}, "playlist-play-index");
    co_await _awaitEntryLoaded(target);
  }
  co_await _seekWithinLoaded(position);
}

QCoro::Task<> MpvAudioPlayer::seekToNext() {
  const int count = _playlistCount();
  const int next = static_cast<int>(_playlistPos) + 1;
  if (next >= count) {
    if (_loopMode != LoopMode::all || count == 0) co_return;
    co_await seek(Micros{0}, 0);
    co_return;
  }
  co_await seek(Micros{0}, next);
}

QCoro::Task<> MpvAudioPlayer::seekToPrevious() {
  const int count = _playlistCount();
  const int previous = static_cast<int>(_playlistPos) - 1;
  if (previous < 0) {
    if (_loopMode != LoopMode::all || count == 0) co_return;
    co_await seek(Micros{0}, count - 1);
    co_return;
  }
  co_await seek(Micros{0}, previous);
}

QCoro::Task<> MpvAudioPlayer::setSpeed(double speed) {
  if (!(speed > 0)) throw AudioPlayerError("播放速度无效");
  if (!_mpv) {
    _speed = speed;  // set when the core starts
    co_return;
  }
  const int r = mpvApi().set_property(_mpv, "speed", MPV_FORMAT_DOUBLE, &speed);
  if (r < 0) throw AudioPlayerError(std::string("speed: ") + mpvApi().error_string(r));
  _speed = speed;
  co_return;
}

QCoro::Task<> MpvAudioPlayer::setLoopMode(LoopMode mode) {
  _loopMode = mode;
  _applyLoopMode();
  co_return;
}

QCoro::Task<std::optional<Micros>> MpvAudioPlayer::setClip(std::optional<Micros> start, std::optional<Micros> end) {
  if (!_fileLoaded) throw AudioPlayerError("没有已加载的音频");
  // File-local: mpv drops them when the entry ends, as a new load drops the clip.
  const QByteArray startText = start ? secondsText(*start) : QByteArray("none");
  const QByteArray endText = end ? secondsText(*end) : QByteArray("none");
  // keep-open "yes" holds only the playlist's last entry at its end: mpv
  // goes on to the next entry at the end of a clip of any other, so a
  // sentence played as a clip would run into the next file. "always" holds
  // every entry at the clip's end, paused, which is how the clip completes.
  const bool clipping = start.has_value() || end.has_value();
  int r = mpvApi().set_property_string(_mpv, "file-local-options/start", startText.constData());
  if (r >= 0) r = mpvApi().set_property_string(_mpv, "file-local-options/end", endText.constData());
  if (r >= 0 && clipping) r = mpvApi().set_property_string(_mpv, "file-local-options/keep-open", "always");
  if (r < 0) throw AudioPlayerError(std::string("clip: ") + mpvApi().error_string(r));
  _clipStart = start;
  _clipEnd = end ? std::optional<double>(static_cast<double>(end->count()) / 1e6) : std::nullopt;
  _clipSet = clipping;
  // Loops go off before the clip plays and come back only once the player
  // has left the end: mpv at the end of a file that keep-open holds moves on
  // at once when loop-playlist is switched on.
  if (_clipSet) _applyLoopMode();
  co_await _seekWithinLoaded(_clipStartOrZero());
  if (!_clipSet) {
    // The same for the hold at the end: "yes" at the end of an entry that
    // is not the last moves on to the next one at once.
    mpvApi().set_property_string(_mpv, "file-local-options/keep-open", "yes");
    _applyLoopMode();
  }
  const std::optional<Micros> fileLength = duration();
  std::optional<Micros> clipEnd = end;
  if (fileLength && (!clipEnd || *clipEnd > *fileLength)) clipEnd = fileLength;
  if (!clipEnd) co_return std::nullopt;
  co_return std::max(Micros{0}, *clipEnd - _clipStartOrZero());
}

}  // namespace sonavi
