/*
 * Wraps one audio player and turns paths, titles and an optional sentence into the tagged items it
 * loads. The two loading methods catch a failure, log it and return normally, while resume, pause
 * and seek let the player's exceptions through. A caller therefore learns of a failed single load
 * from the empty result, and of a failed playlist only indirectly.
 */
#include "services/audio/audio_service.h"

#include <QDebug>

namespace sonavi {

namespace {

QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}

}  // namespace

AudioService& AudioService::instance() {
  // The player is created on the first call, so the audio backend has to be registered before
  // that.
  static AudioService service(createAudioPlayer());
  return service;
}

AudioService::AudioService(std::unique_ptr<AudioPlayer> player) : _player(std::move(player)) {}

QCoro::Task<std::optional<Micros>> AudioService::setAudioSource(QString filePath, QString title,
                                                                std::optional<QString> currentSentence,
                                                                std::optional<Micros> audioDuration) {
  AudioSourceItem item;
  item.filePath = filePath;
  item.tag.id = filePath;
  item.tag.title = title;
  // With a sentence both lines show it; without one the secondary line repeats the title and the
  // subtitle is empty.
  item.tag.secondaryLine = currentSentence.value_or(title);
  item.tag.subtitleLine = currentSentence.value_or(QString());
  item.tag.duration = audioDuration;
  item.tag.playable = true;
  std::exception_ptr failure;
  try {
    // Awaiting inside the try matters: a load failure surfaces when the coroutine resumes here,
    // and returning the bare task would let it escape the handler.
    co_return co_await _player->setAudioSource(std::move(item));
  } catch (...) {
    failure = std::current_exception();
  }
  qDebug().noquote() << QStringLiteral("setAudioSource 失败: ") + errorText(failure);
  co_return std::nullopt;
}

QCoro::Task<> AudioService::setPlaylistSource(QStringList filePaths, QStringList titles, std::optional<Micros> duration,
                                              std::optional<QString> currentSentence, int initialIndex) {
  std::vector<AudioSourceItem> items;
  items.reserve(filePaths.size());
  for (int i = 0; i < filePaths.size(); ++i) {
    const QString& path = filePaths[i];
    // The title list may be shorter than the path list: with 3 paths and 2 titles the third entry
    // is titled by its path.
    const QString title = i < titles.size() ? titles[i] : path;
    AudioSourceItem item;
    item.filePath = path;
    item.tag.id = path;
    item.tag.title = title;
    // Only the starting entry carries the sentence and the duration, since both describe that one
    // file.
    if (i == initialIndex) {
      item.tag.secondaryLine = currentSentence.value_or(title);
      item.tag.subtitleLine = currentSentence.value_or(QString());
      item.tag.duration = duration;
    } else {
      item.tag.secondaryLine = title;
    }
    item.tag.playable = true;
    items.push_back(std::move(item));
  }
  std::exception_ptr failure;
  try {
    co_await _player->setPlaylist(std::move(items), initialIndex);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  qDebug().noquote() << QStringLiteral("setPlaylistSource 失败: ") + errorText(failure);
}

QCoro::Task<> AudioService::resume() { co_await _player->play(); }

QCoro::Task<> AudioService::pause() { co_await _player->pause(); }

QCoro::Task<> AudioService::seek(Micros position) { co_await _player->seek(position); }

}  // namespace sonavi
