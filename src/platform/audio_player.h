#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/loop_mode.h"

namespace sonavi {

// Durations and positions that cross the player's interface.
using Micros = std::chrono::microseconds;

// A handle on a listener of a ValueStream. Dropping or cancelling it removes
// the listener; it may outlive the stream.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      _cancel = std::exchange(other._cancel, {});
    }
    return *this;
  }
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(_cancel, {})) c();
  }
  bool active() const { return static_cast<bool>(_cancel); }

 private:
  std::function<void()> _cancel;
};

// An event source that remembers its latest value. A new listener first gets
// the latest value, on the next turn of the event loop (so a listener never
// runs inside listen() itself), unless a newer value has reached it by then.
// Later values go to every listener at once, in the order they subscribed.
// Single-threaded: used on the UI thread only.
template <typename T>
class ValueStream {
 public:
  using Listener = std::function<void(const T&)>;

  explicit ValueStream(T initial = T{}) : _state(std::make_shared<State>()) { _state->value = std::move(initial); }
  ValueStream(const ValueStream&) = delete;
  ValueStream& operator=(const ValueStream&) = delete;

  const T& value() const { return _state->value; }

  [[nodiscard]] Subscription listen(Listener listener) {
    const std::uint64_t id = _state->nextId++;
    _state->entries.push_back(Entry{id, std::make_shared<Listener>(std::move(listener)), false});
    std::weak_ptr<State> weak = _state;
    auto deliverLatest = [weak, id] {
      auto st = weak.lock();
      if (!st) return;
      Entry* e = find(*st, id);
      if (!e || e->delivered) return;
      e->delivered = true;
      auto fn = e->fn;
      const T latest = st->value;
      (*fn)(latest);
    };
    if (QCoreApplication::instance()) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), deliverLatest, Qt::QueuedConnection);
    }
    return Subscription([weak, id] {
      if (auto st = weak.lock()) {
        std::erase_if(st->entries, [id](const Entry& e) { return e.id == id; });
      }
    });
  }

  // Makes `v` the latest value and delivers it to every listener.
  void add(T v) {
    auto st = _state;  // a listener may destroy this stream
    st->value = v;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> targets;
    targets.reserve(st->entries.size());
    for (const auto& e : st->entries) targets.emplace_back(e.id, e.fn);
    for (auto& [id, fn] : targets) {
      Entry* e = find(*st, id);
      if (!e) continue;  // cancelled by an earlier listener
      e->delivered = true;
      (*fn)(v);
    }
  }

  // Delivers `v` only when it differs from the latest value.
  void update(const T& v) {
    if (!(v == _state->value)) add(v);
  }

  std::size_t listenerCount() const { return _state->entries.size(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> fn;
    bool delivered;
  };
  struct State {
    T value{};
    std::vector<Entry> entries;
    std::uint64_t nextId = 1;
  };
  static Entry* find(State& st, std::uint64_t id) {
    for (auto& e : st.entries) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }

  std::shared_ptr<State> _state;
};

// What the player is doing with its source.
enum class ProcessingState { idle, loading, buffering, ready, completed };

struct PlayerState {
  bool playing = false;
  ProcessingState processingState = ProcessingState::idle;
  bool operator==(const PlayerState&) const = default;
};

// The description that travels with a source, for the platform's media display.
struct MediaItem {
  QString id;
  QString title;
  QString secondaryLine;
  QString subtitleLine;
  std::optional<Micros> duration;
  bool playable = true;
};

// One local file with its description.
struct AudioSourceItem {
  QString filePath;
  MediaItem tag;
};

// A source could not be loaded, or the player failed a request.
class AudioPlayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The audio player seam: one player with one source (a file or a playlist of
// files), its transport, and four event sources. Every method runs on the UI
// thread, and events are delivered there.
//
// Loading replaces the source, pauses the player and completes once the start
// entry is loaded, with its duration. An entry that is asked for (the start
// entry of a load, the entry of a seek) and cannot be loaded throws
// AudioPlayerError and leaves the player idle and paused on that choice: no
// other entry is loaded in its place, and the playlist stays for a later
// seek. An entry the playlist moves to by itself and cannot load counts as
// ended: playback goes on with the next entry, or after the last one the
// player reports "completed" with the current entry, position and duration
// of the entry that played last.
//
// play() completes once playback has started, or has already reached the
// end (a short clip); it throws when nothing is loaded. Playing after
// "completed" starts the current entry (or clip) over. Positions are within
// the current entry's file, also while a clip is set; while the next entry
// is opening they stay those of the entry before. A clip plays once and
// ends with "completed" whatever the loop mode; the mode applies again once
// the clip is removed or another entry plays.
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  QCoro::Task<std::optional<Micros>> setAudioSource(AudioSourceItem item) {
    std::vector<AudioSourceItem> items;
    items.push_back(std::move(item));
    return setPlaylist(std::move(items), 0);
  }
  QCoro::Task<std::optional<Micros>> setPlaylist(std::vector<AudioSourceItem> items, int initialIndex) {
    ++_sourceGeneration;
    return loadSource(std::move(items), initialIndex);
  }
  // Counts the loads: a different number means a different source.
  std::uint64_t sourceGeneration() const { return _sourceGeneration; }

  virtual QCoro::Task<> play() = 0;
  virtual QCoro::Task<> pause() = 0;
  // Seeks within the current entry, or within entry `index` of the playlist.
  virtual QCoro::Task<> seek(Micros position, std::optional<int> index = std::nullopt) = 0;
  virtual QCoro::Task<> seekToNext() = 0;
  virtual QCoro::Task<> seekToPrevious() = 0;
  // The speed keeps the pitch.
  virtual QCoro::Task<> setSpeed(double speed) = 0;
  virtual QCoro::Task<> setLoopMode(LoopMode mode) = 0;
  // Plays only [start, end) of the current entry (absent: its start, its end)
  // and seeks to the clip's start; completes with the clip's length. The clip
  // ends with the next load. Both absent remove the clip.
  virtual QCoro::Task<std::optional<Micros>> setClip(std::optional<Micros> start, std::optional<Micros> end) = 0;

  virtual double speed() const = 0;
  virtual LoopMode loopMode() const = 0;

  PlayerState playerState() const { return _playerState.value(); }
  bool playing() const { return _playerState.value().playing; }
  Micros position() const { return _position.value(); }
  std::optional<Micros> duration() const { return _duration.value(); }
  std::optional<int> currentIndex() const { return _currentIndex.value(); }

  ValueStream<PlayerState>& playerStateStream() { return _playerState; }
  ValueStream<Micros>& positionStream() { return _position; }
  ValueStream<std::optional<Micros>>& durationStream() { return _duration; }
  ValueStream<std::optional<int>>& currentIndexStream() { return _currentIndex; }

 protected:
  virtual QCoro::Task<std::optional<Micros>> loadSource(std::vector<AudioSourceItem> items, int initialIndex) = 0;

  ValueStream<PlayerState> _playerState{PlayerState{}};
  ValueStream<Micros> _position{Micros{0}};
  ValueStream<std::optional<Micros>> _duration{std::nullopt};
  ValueStream<std::optional<int>> _currentIndex{std::nullopt};

 private:
  std::uint64_t _sourceGeneration = 0;
};

// The backend that makes players; registered once at start (the audio engine).
using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
void registerAudioPlayerBackend(AudioPlayerFactory factory);
bool hasAudioPlayerBackend();
// A new player from the registered backend; throws AudioPlayerError when none is registered.
std::unique_ptr<AudioPlayer> createAudioPlayer();

}  // namespace sonavi
