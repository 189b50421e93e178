// Where the player screen's sentences come from besides the stored ones: a
// subtitle file the user picks, or cloud recognition of the uploaded audio.
#include <QDebug>
#include <cmath>
#include <exception>

#include "screens/player/sources/player_sources.h"
#include "services/audio/audio_service.h"
#include "services/storage/storage_service.h"
#include "services/subtitles/subtitle_import.h"
#include "services/subtitles/subtitle_parser.h"
#include "utils/app_exception.h"
#include "utils/date_utils.h"
#include "utils/error_utils.h"
#include "widgets/shared/subtitle_import_flow.h"
#include "widgets/shared/system_file_picker.h"

namespace sonavi {

PlayerSources::PlayerSources(ScreenState& screen, PlayerContext& context) : ScreenPart(screen), _context(context) {}

PlayerSources::~PlayerSources() = default;

// A picker set through setFilePicker wins. Otherwise the window's own picker is made on first use
// and kept for later calls.
FilePicker& PlayerSources::_filePicker() {
  if (_picker) return *_picker;
  if (!_ownPicker) _ownPicker = makeWindowFilePicker(*dialogHost());
  return *_ownPicker;
}

// The texts come by value because a coroutine runs on after its caller has moved on, and only
// copies in its own frame are sure to last until the dialog closes. Without a dialog host the
// message is dropped. The empty fourth text leaves the dialog without a cancel label.
ScreenFlow<> PlayerSources::_showMessage(QString title, QString message, QString confirmText) {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const ConfirmRequest request{title, message, confirmText, QString(), false};
  co_await host->confirm(request);
}

ScreenFlow<> PlayerSources::importSubtitleFlow() {
  if (!_context.file) co_return;
  // The import stays with the file loaded now, even when the playlist moves
  // on during the picker or the question; the screen shows the new sentences
  // only when that file is still the loaded one.
  const QString fileId = _context.file->id;
  // The id is captured by value, so the test compares the file the import began with against
  // whatever is loaded when the sentences have been stored.
  const std::function<void()> stored = [this, fileId] {
    if (_context.isLoaded(fileId)) _context.reloadSentences();
  };
  co_await SubtitleImportFlow::run(screen(), _filePicker(), fileId, stored, QStringLiteral("PlayerPage"));
}

// Runs the injected recogniser when there is one, else the cloud service. The injected one is not
// given onProgress, so recognitionProgress stays empty with it.
QCoro::Task<AsrResult> PlayerSources::_recognise(QString objectKey, QString fileId,
                                                   AsrService::AttemptCallback onAttempt,
                                                   AsrService::ContinueCallback askContinue,
                                                   AsrService::ProgressCallback onProgress) {
  if (_recogniser) co_return co_await _recogniser(objectKey, fileId, onAttempt, askContinue);
  AsrService asr;
  asr.setProgressCallback(std::move(onProgress));
  // Awaiting here, rather than handing the inner task back, keeps the local asr alive in this
  // coroutine's frame until the polling has ended.
  co_return co_await asr.triggerAndPoll(objectKey, fileId, onAttempt, askContinue);
}

// An unknown length gives only the price rule; a known one gives the estimate.
QString PlayerSources::costLine(std::int64_t audioMs) {
  if (audioMs <= 0) return QStringLiteral("识别按音频时长扣点：每 6 秒音频消耗 1 点。");
  // As the service charges from the decoded length: one point per started 6 seconds, at least one.
  constexpr std::int64_t kMsPerPoint = 6000;
  // Adding one less than a full step before dividing rounds up: 6000 ms gives 11999 / 6000 = 1
  // point, 6400 ms gives 12399 / 6000 = 2.
  const std::int64_t points = std::max<std::int64_t>(1, (audioMs + kMsPerPoint - 1) / kMsPerPoint);
  return QStringLiteral("预计消耗 %1 点（每 6 秒音频 1 点）。").arg(points);
}

std::int64_t PlayerSources::_audioMs(const AudioFile& file) const {
  // The loaded player knows the length to the microsecond; the stored length is whole seconds
  // (a 6.4 s file is kept as 6 and would cost a point less than the service takes).
  AudioService* audio = _context.audio ? _context.audio() : nullptr;
  // The player's length describes the loaded file only, so for another file the stored seconds are
  // used. A player that has no length yet, or reports zero, falls through to them as well.
  if (audio && _context.isLoaded(file.id)) {
    if (const auto length = audio->duration(); length && length->count() > 0)
      return static_cast<std::int64_t>(std::llround(static_cast<double>(length->count()) / 1e3));
  }
  // Zero tells costLine that the length is unknown.
  return file.duration > 0 ? file.duration * 1000 : 0;
}

// Asks for consent, runs the recognition with its status shown, replaces the stored sentences and
// reports the outcome. The status fields change only between the consent and the end, and each
// change emits recognitionChanged.
ScreenFlow<> PlayerSources::cloudAsrRecogniseFlow() {
  DialogHost* host = dialogHost();
  if (!host || !_context.file || _isRecognising) co_return;
  // The callbacks below may run after the screen has gone. They hold this token and test it before
  // they touch any member.
  const auto alive = this->alive();
  StorageService& storage = StorageService::instance();
  // Holding the record itself keeps this file in use even if the context switches to another one
  // while the flow waits.
  const std::shared_ptr<AudioFile> file = _context.file;
  const QString objectKey = file->objectKey.value_or(QString());
  // The service finds the audio by its object key, so a file that was never uploaded ends here
  // with a message.
  if (objectKey.isEmpty()) {
    const QString title = QStringLiteral("无法识别");
    const QString message = QStringLiteral("该音频文件尚未上传到云端，请先上传文件后再进行识别。");
    const QString ok = QStringLiteral("知道了");
    co_await _showMessage(title, message, ok);
    co_return;
  }
  const ConfirmRequest ask{QStringLiteral("云端音频识别"),
                           QStringLiteral("是否对该音频进行云端语音识别？\n识别结果将替换现有句子。") +
                               SubtitleImportFlow::reviewPoolNote(storage.getSentencesByAudio(file->id)) +
                               QStringLiteral("\n") + costLine(_audioMs(*file)),
                           QStringLiteral("开始识别"), QStringLiteral("取消"), false};
  const auto confirmed = co_await host->confirm(ask);
  // Only an explicit yes goes on; a dialog closed without an answer counts as no.
  if (confirmed != true) co_return;

  _isRecognising = true;
  _recognitionStatus = QStringLiteral("云端识别中 (0/%1)").arg(AsrService::kMaxAttempts);
  emit recognitionChanged();
  auto onAttempt = [this, alive](int attempt, int maxAttempts) {
    if (!alive) return;
    _recognitionStatus = QStringLiteral("云端识别中 (%1/%2)").arg(attempt).arg(maxAttempts);
    emit recognitionChanged();
  };
  auto onProgress = [this, alive](const AsrProgress& progress) {
    if (!alive) return;
    // A waiting count means the job is still queued, and a count of 0 shows the plain queue text
    // without a number. With no count the job is running and the seconds done are shown.
    if (progress.waitingBefore) {
      _recognitionProgress = *progress.waitingBefore > 0
                                 ? QStringLiteral("排队中，前面还有 %1 个任务").arg(*progress.waitingBefore)
                                 : QStringLiteral("排队中");
    } else {
      _recognitionProgress =
          QStringLiteral("已识别 %1 秒 / 共 %2 秒").arg(progress.recognisedSeconds).arg(progress.audioSeconds);
    }
    emit recognitionChanged();
  };
  // Asked when the attempts run out. The token is tested before the dialog and again after it, so
  // a screen that closes in between answers no, whatever was pressed.
  auto askContinue = [this, alive, host]() -> QCoro::Task<bool> {
    if (!alive) co_return false;
    const ConfirmRequest more{QStringLiteral("识别超时"), QStringLiteral("语音识别尚未完成，是否继续等待？"),
                              QStringLiteral("继续等待"), QStringLiteral("取消"), false};
    const auto answer = co_await host->confirm(more);
    co_return alive && answer == true;
  };
  // C++ does not allow co_await inside a catch block, so the handler only keeps the text and the
  // dialog is shown after it.
  std::optional<QString> failure;
  try {
    const QString fileId = file->id;
    // The result belongs to the file it was asked for, even when the screen
    // has closed or the playlist moved on.
    const auto record = [file](const AsrResult& found) {
      // Thrown before anything is deleted, so an empty result leaves the present sentences in
      // place.
      if (found.sentences.empty()) throw AppException(QStringLiteral("未识别到句子"));
      // The callback captures the file and fetches the store itself. It uses nothing of the screen
      // and can therefore finish without it.
      StorageService& store = StorageService::instance();
      // The old sentences go first, because the new ones are stored under the same file and would
      // otherwise stand beside them.
      for (const auto& sentence : store.getSentencesByAudio(file->id)) store.deleteSentence(sentence->id);
      store.addSentences(found.sentences);
      file->isProcessed = true;
      file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
      store.addAudioFile(file);
    };
    QCoro::Task<AsrResult> recognition = _recognise(objectKey, fileId, onAttempt, askContinue, onProgress);
    const AsrResult result = co_await recordWhenDone(std::move(recognition), record);
    // Another file may be playing by now; its sentences must not be reloaded for this result.
    if (_context.isLoaded(fileId)) _context.reloadSentences();
    host->showSnackBar(QStringLiteral("识别完成，共 %1 个句子").arg(result.sentences.size()));
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.cloudAsrRecognise: " + QString::fromUtf8(error.what());
    failure = friendlyError(error);
  }
  if (failure) {
    const ConfirmRequest failed{QStringLiteral("处理失败"), QStringLiteral("识别失败: ") + *failure,
                                QStringLiteral("确定"), QString(), false};
    co_await host->confirm(failed);
  }
  // Reached after success and failure alike, and only once the failure dialog has closed. Until
  // then the guard at the top turns a new start away.
  _isRecognising = false;
  _recognitionStatus.clear();
  _recognitionProgress.clear();
  emit recognitionChanged();
}

}  // namespace sonavi
