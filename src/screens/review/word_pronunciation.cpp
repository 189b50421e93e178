#include "screens/review/word_pronunciation.h"

#include <QDebug>
#include <QPointer>
#include <exception>
#include <utility>

#include "services/cloud/ecdict_service.h"

namespace sonavi {

WordPronunciation::WordPronunciation(QObject* parent) : QObject(parent) {}

WordPronunciation::~WordPronunciation() { _stateSubscription.cancel(); }

void WordPronunciation::_setPlaying(bool playing) {
  if (_playing == playing) return;
  _playing = playing;
  emit playingChanged();
}

void WordPronunciation::_release() {
  _stateSubscription.cancel();
  // Deleted from the event loop: the release may come from the player's own event.
  if (_player) {
    std::shared_ptr<AudioPlayer> old = std::exchange(_player, nullptr);
    QMetaObject::invokeMethod(this, [old] {}, Qt::QueuedConnection);
  }
  _setPlaying(false);
}

QCoro::Task<> WordPronunciation::play(QString word) {
  const QPointer<WordPronunciation> self(this);
  const std::uint64_t generation = ++_generation;
  try {
    const std::optional<QString> path = co_await EcdictService::instance().getTtsAudio(word);
    // A later play has taken over while the file was fetched.
    if (!self || generation != _generation || !path) co_return;
    _release();
    _player = createAudioPlayer();
    // Kept alive here until the play below returns, even when released meanwhile.
    const std::shared_ptr<AudioPlayer> player = _player;
    AudioSourceItem item;
    item.filePath = *path;
    item.tag.id = *path;
    item.tag.title = word;
    co_await player->setAudioSource(std::move(item));
    if (!self || _player != player) co_return;
    _stateSubscription = player->playerStateStream().listen([this](const PlayerState& state) {
      if (state.processingState == ProcessingState::completed) _release();
    });
    _setPlaying(true);
    co_await player->play();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("播放单词发音失败: ") + QString::fromUtf8(e.what());
    if (self && generation == _generation) _release();
  }
}

}  // namespace sonavi
