#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

#include "platform/audio_player.h"

namespace sonavi {

// Plays a word's pronunciation on a player of its own, separate from the
// shared one: each play makes a new player from the audio backend for the
// cached file and releases it when it completes (or when the next play
// starts, so two pronunciations never overlap).
class WordPronunciation : public QObject {
  Q_OBJECT

 public:
  explicit WordPronunciation(QObject* parent = nullptr);
  ~WordPronunciation() override;

  // Asks the dictionary service for the word's audio file and plays it.
  // Failures are logged ("播放单词发音失败: …"), never passed on.
  QCoro::Task<> play(QString word);
  bool isPlaying() const { return _playing; }

 signals:
  void playingChanged();

 private:
  void _release();
  void _setPlaying(bool playing);

  std::shared_ptr<AudioPlayer> _player;
  Subscription _stateSubscription;
  std::uint64_t _generation = 0;
  bool _playing = false;
};

}  // namespace sonavi
