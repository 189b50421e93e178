#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QtMessageHandler>
#include <exception>
#include <functional>
#include <optional>
#include <set>

#include "platform/audio_player.h"
#include "support/await_task.h"
#include "support/event_loop.h"

namespace sonavi::test {

// Collects the debug lines written while it exists.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    _previous = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() { qInstallMessageHandler(_previous); }
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }
  bool contains(const QString& text) const {
    for (const auto& l : lines()) {
      if (l.contains(text)) return true;
    }
    return false;
  }

 private:
  static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
  QtMessageHandler _previous;
};

// A player the test drives step by step: it records what it is asked and
// emits exactly the events the test tells it to. Like the engine, a start
// entry that cannot be loaded leaves it idle on that entry, and play() with
// nothing loaded fails.
class FakeAudioPlayer : public AudioPlayer {
 public:
  // --- what the test sets up ---
  std::set<QString> badPaths;  // loading one of these as the start entry fails
  std::optional<Micros> durationOnLoad = Micros(90'000'000);

  // --- what the player was asked ---
  std::vector<AudioSourceItem> loaded;
  int loadedIndex = -1;
  int loads = 0;
  int playCalls = 0;
  int pauseCalls = 0;
  std::vector<std::pair<Micros, std::optional<int>>> seeks;

  // --- events the test emits ---
  void emitPosition(Micros p) { _position.add(p); }
  void emitDuration(std::optional<Micros> d) { _duration.add(d); }
  void emitIndex(std::optional<int> i) { _currentIndex.add(i); }
  void emitState(bool playing, ProcessingState s) { _playerState.add(PlayerState{playing, s}); }

  QCoro::Task<> play() override {
    ++playCalls;
    if (loaded.empty()) throw AudioPlayerError("没有可播放的音频");
    emitState(true, ProcessingState::ready);
    co_return;
  }
  QCoro::Task<> pause() override {
    ++pauseCalls;
    emitState(false, playerState().processingState);
    co_return;
  }
  QCoro::Task<> seek(Micros position, std::optional<int> index) override {
    seeks.emplace_back(position, index);
    co_return;
  }
  QCoro::Task<> seekToNext() override { co_return; }
  QCoro::Task<> seekToPrevious() override { co_return; }
  QCoro::Task<> setSpeed(double s) override {
    _speed = s;
    co_return;
  }
  QCoro::Task<> setLoopMode(LoopMode m) override {
    _loop = m;
    co_return;
  }
  QCoro::Task<std::optional<Micros>> setClip(std::optional<Micros>, std::optional<Micros>) override {
    co_return std::nullopt;
  }
  double speed() const override { return _speed; }
  LoopMode loopMode() const override { return _loop; }

 protected:
  QCoro::Task<std::optional<Micros>> loadSource(std::vector<AudioSourceItem> items, int initialIndex) override {
    ++loads;
    if (badPaths.count(items.at(static_cast<std::size_t>(initialIndex)).filePath)) {
      loaded.clear();
      _currentIndex.update(initialIndex);
      _duration.update(std::nullopt);
      _playerState.update(PlayerState{false, ProcessingState::idle});
      throw AudioPlayerError("无法加载音频: unrecognized file format");
    }
    loaded = std::move(items);
    loadedIndex = initialIndex;
    _currentIndex.update(initialIndex);
    _duration.update(durationOnLoad);
    co_return durationOnLoad;
  }

 private:
  double _speed = 1.0;
  LoopMode _loop = LoopMode::off;
};

}  // namespace sonavi::test
