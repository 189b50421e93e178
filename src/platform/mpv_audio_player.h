#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <coroutine>
#include <list>
#include <map>

#include "platform/audio_player.h"

struct mpv_handle;
struct mpv_event;

namespace sonavi {

// Registers libmpv as the audio player's backend (start step 2). Call after
// the Qt application object exists: libmpv needs the C locale for numbers,
// which this sets. libmpv loads when a player is first used; a player whose
// libmpv does not load or speaks another client API than the one built
// against fails its calls with AudioPlayerError.
void initAudioEngine();
// Loads libmpv and the decoders it links on a worker thread, so that the
// first player (the player screen's first open) does not load and bind them
// on the user's thread. Called once the window shows its first frame; a load
// that fails here is tried again, and reported, by the first player.
void preloadAudioEngineInBackground();

// The audio player on libmpv: one mpv core per player, audio only. mpv's
// wakeup callback posts to the Qt event loop, which drains the core's events
// on the UI thread and turns them into the player's event streams.
class MpvAudioPlayer final : public QObject, public AudioPlayer {
  Q_OBJECT

 public:
  struct Options {
    // mpv's audio output driver; empty for the default. Without a usable
    // sound device the player falls back to a silent output.
    QString audioOutput;
  };

  MpvAudioPlayer();
  explicit MpvAudioPlayer(const Options& options);
  ~MpvAudioPlayer() override;

  QCoro::Task<> play() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> seek(Micros position, std::optional<int> index = std::nullopt) override;
  QCoro::Task<> seekToNext() override;
  QCoro::Task<> seekToPrevious() override;
  QCoro::Task<> setSpeed(double speed) override;
  QCoro::Task<> setLoopMode(LoopMode mode) override;
  QCoro::Task<std::optional<Micros>> setClip(std::optional<Micros> start, std::optional<Micros> end) override;

  double speed() const override { return _speed; }
  LoopMode loopMode() const override { return _loopMode; }

 protected:
  QCoro::Task<std::optional<Micros>> loadSource(std::vector<AudioSourceItem> items, int initialIndex) override;

 private:
  enum class WaitResult { satisfied, timedOut, released };
  struct Waiter {
    std::function<bool()> condition;
    std::coroutine_handle<> handle;
    WaitResult result = WaitResult::satisfied;
    std::unique_ptr<QTimer> timer;
  };
  // co_await-able: resumes when `condition` holds after a batch of events,
  // when the time-out passes, or (posted) when the player is released.
  struct ConditionAwaiter {
    MpvAudioPlayer* player;
    std::function<bool()> condition;
    std::chrono::milliseconds timeout;
    std::shared_ptr<bool> alive;
    std::shared_ptr<Waiter> waiter;
    bool await_ready() { return condition(); }
    void await_suspend(std::coroutine_handle<> handle);
    WaitResult await_resume() const {
      if (!*alive) return WaitResult::released;
      return waiter ? waiter->result : WaitResult::satisfied;
    }
  };
  ConditionAwaiter _waitUntil(std::function<bool()> condition, std::chrono::milliseconds timeout) {
    return ConditionAwaiter{this, std::move(condition), timeout, _alive, nullptr};
  }

  static void _onWakeup(void* context);
  void _drainEvents();
  void _handleEvent(const mpv_event& event);
  void _publish();
  // Where the loaded entry ends: its clip's end when a clip is set, else its length.
  std::optional<double> _endSeconds() const;
  void _resumeWaiters();

  void _settleAfterFailure();
  void _stopAtFailedEntry();
  void _applyLoopMode();

  void _command(const std::vector<QByteArray>& args, const char* what);
  // "loadfile" with the item's title; the new entry's id (0 when mpv gives none).
  std::int64_t _loadFile(const AudioSourceItem& item, const char* flags);
  std::int64_t _entryIdAt(int index) const;
  int _playlistCount() const;
  QCoro::Task<> _awaitEntryLoaded(std::int64_t entryId);
  QCoro::Task<> _seekWithinLoaded(Micros position);
  Micros _clipStartOrZero() const;
  // Creates the mpv core on the first call that needs it; throws
  // AudioPlayerError when libmpv does not load or start.
  void _start();

  Options _options;
  mpv_handle* _mpv = nullptr;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::atomic<bool> _wakeupPending{false};
  bool _draining = false;
  std::list<std::shared_ptr<Waiter>> _waiters;

  // Raw state from mpv's events.
  bool _pause = true;
  bool _eofReached = false;
  bool _seeking = false;
  bool _pausedForCache = false;
  bool _coreIdle = true;
  bool _idleActive = true;
  bool _fileLoading = false;
  bool _fileLoaded = false;
  double _timePos = 0;
  std::optional<double> _pausedSeekTarget;  // seconds; see _seekWithinLoaded
  std::optional<double> _durationSeconds;
  std::int64_t _playlistPos = -1;
  // While a load waits for its chosen entry, alone in mpv's list: the index
  // that entry will have once the others are put around it.
  std::optional<int> _arrangedIndex;
  std::int64_t _startedEntryId = 0;
  std::int64_t _loadedEntryId = 0;
  std::map<std::int64_t, QString> _failedEntries;
  std::uint64_t _restartCount = 0;
  std::uint64_t _restartsAtLoad = 0;
  std::uint64_t _seekCount = 0;           // seeks mpv has started
  std::uint64_t _seeksDoneAtRestart = 0;  // seeks started before the last playback restart
  // A pause we asked for, as opposed to the pause at the end of the source.
  bool _pauseRequested = true;
  std::optional<Micros> _clipStart;
  std::optional<double> _clipEnd;  // seconds
  bool _clipSet = false;
  // The entry a load or a seek into another entry waits for; 0 for none.
  // While one is awaited, mpv's moves to other entries are not ours.
  std::int64_t _awaitedEntryId = 0;
  // An entry mpv moved to by itself (the previous one ended) failed.
  bool _entryFailedOnItsOwn = false;
  // ...and after it mpv went idle: the list ended at that entry.
  bool _endedOnFailure = false;

  double _speed = 1.0;
  LoopMode _loopMode = LoopMode::off;
};

}  // namespace sonavi
