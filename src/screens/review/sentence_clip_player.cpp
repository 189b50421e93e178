/*
 * Plays a sentence by loading its audio file into a player, limiting that player to a clip and
 * resuming it. The file record comes from storage, and a missing record or file ends in a dialog
 * instead of playback. Once playback has been started, the file id and end time are kept as marks
 * that tell which sentence is playing. A listener on the player's state clears those marks when
 * the clip completes or another source is loaded.
 */
#include "screens/review/sentence_clip_player.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <cmath>
#include <exception>

#include "services/audio/audio_service.h"
#include "services/storage/storage_service.h"
#include "widgets/shared/dialog_host.h"

namespace sonavi {

SentenceClipPlayer::Clip SentenceClipPlayer::clipFor(double startTime, double endTime) {
  const auto start = static_cast<std::int64_t>(std::trunc(startTime));
  const double length = endTime - startTime;
  double end = endTime;
  // Both limits are exclusive: 1000 to 4000 is exactly 3000 long and ends at 3900, while 1000 to
  // 4001 ends at 3701.
  if (length > 3000) end -= 300;
  else if (length > 1000) end -= 100;
  return Clip{start, static_cast<std::int64_t>(std::trunc(end))};
}

SentenceClipPlayer::SentenceClipPlayer(QObject* parent) : QObject(parent) {}

// The shared player is left as it is: leaving the screen does not pause it.
SentenceClipPlayer::~SentenceClipPlayer() { _stateSubscription.cancel(); }

AudioService& SentenceClipPlayer::_service() const { return _audio ? *_audio : AudioService::instance(); }

// Exact comparison of doubles works because the mark is a copy of the sentence's own endTime, not
// the shortened clip end. The start is not compared.
bool SentenceClipPlayer::isPlaying(const Sentence& sentence) const {
  return _playingFileId && *_playingFileId == sentence.audioFileId && _playingEndTime &&
         *_playingEndTime == sentence.endTime;
}

// The old state is read before the reset, so the signal goes out only if a mark was set.
void SentenceClipPlayer::_clearMarks() {
  const bool was = isPlayingAny();
  _playingFileId.reset();
  _playingEndTime.reset();
  if (was) emit playingChanged();
}

QCoro::Task<> SentenceClipPlayer::play(std::shared_ptr<Sentence> sentence) {
  if (!sentence) co_return;
  // This object can be destroyed while the coroutine is suspended, so self is checked after an
  // await before any member is used again.
  const QPointer<SentenceClipPlayer> self(this);
  DialogHost* host = _host;
  try {
    const auto file = StorageService::instance().getAudioFile(sentence->audioFileId);
    if (!file) {
      // Without a dialog host the press ends silently.
      if (!host) co_return;
      const ConfirmRequest ask{QStringLiteral("播放失败"), QStringLiteral("音频文件信息不存在，请重新同步数据"),
                               QStringLiteral("确定"), QString(), false};
      co_await host->confirm(ask);
      co_return;
    }
    if (file->filePath.isEmpty() || !QFileInfo(file->filePath).isFile()) {
      if (!host) co_return;
      const ConfirmRequest ask{QStringLiteral("播放失败"),
                               QStringLiteral("音频文件不存在（") + file->fileName + QStringLiteral("），请先下载音频文件"),
                               QStringLiteral("确定"), QString(), false};
      co_await host->confirm(ask);
      co_return;
    }
    AudioService& audio = _service();
    if (isPlaying(*sentence)) {
      co_await audio.pause();
      if (!self) co_return;
      _stateSubscription.cancel();
      _clearMarks();
      co_return;
    }

    _stateSubscription.cancel();
    const QString path = file->filePath;
    const QString title = file->fileName;
    co_await audio.setAudioSource(path, title);
    if (!self) co_return;

    const Clip clip = clipFor(sentence->startTime, sentence->endTime);
    const auto rawEnd = static_cast<std::int64_t>(std::trunc(sentence->endTime));
    qDebug().noquote() << QStringLiteral("播放句子: \"") + sentence->englishText + QStringLiteral("\"");
    qDebug().noquote() << QStringLiteral("  原始范围: %1ms - %2ms").arg(clip.start).arg(rawEnd);
    qDebug().noquote() << QStringLiteral("  实际播放: %1ms - %2ms").arg(clip.start).arg(clip.end);
    qDebug().noquote() << QStringLiteral("  句子时长: %1ms").arg(rawEnd - clip.start);

    // The clip is in milliseconds and the player takes microseconds: 3900 becomes 3900000.
    const std::optional<Micros> clipStart = Micros(clip.start * 1000);
    const std::optional<Micros> clipEnd = Micros(clip.end * 1000);
    co_await audio.player().setClip(clipStart, clipEnd);
    if (!self) co_return;
    co_await audio.resume();
    if (!self) co_return;

    _playingFileId = sentence->audioFileId;
    _playingEndTime = sentence->endTime;
    emit playingChanged();
    // Read after this clip's own load, so only a later load makes the numbers differ.
    const std::uint64_t source = audio.player().sourceGeneration();
    _stateSubscription = audio.playerStateStream().listen([this, source, &audio](const PlayerState& state) {
      // Another load into the shared player ends this clip as well.
      if (state.processingState == ProcessingState::completed || audio.player().sourceGeneration() != source) {
        _stateSubscription.cancel();
        _clearMarks();
      }
    });
  } catch (const std::exception& e) {
    // Standard exceptions end here as a log line and do not reach the caller.
    qDebug().noquote() << QStringLiteral("播放句子失败: ") + QString::fromUtf8(e.what());
  }
}

}  // namespace sonavi
