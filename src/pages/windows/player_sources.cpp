// Where the player screen's sentences come from besides the stored ones: a
// subtitle file the user picks, or cloud recognition of the uploaded audio.
#include <QDebug>
#include <exception>

#include "pages/windows/file_list_page.h"
#include "pages/windows/player_page.h"
#include "services/storage/storage_service.h"
#include "services/subtitles/subtitle_import.h"
#include "services/subtitles/subtitle_parser.h"
#include "utils/app_exception.h"
#include "utils/date_utils.h"
#include "utils/error_utils.h"

namespace sonavi {

// Picks a subtitle file, parses it, asks before replacing existing sentences, then stores the new
// ones. Cancelling at the picker or the question ends the flow without a message and changes
// nothing.
QCoro::Task<> PlayerPageState::importSubtitleFlow() {
  DialogHost* host = dialogHost();
  if (!host || !_file) co_return;
  // Taken before the first co_await, because the screen can close during any wait. After each one
  // it is tested first, and only then may members such as _file be read.
  const auto alive = this->alive();
  StorageService& storage = StorageService::instance();
  const FilePickRequest request{QStringLiteral("选择字幕文件"), QStringLiteral("字幕文件"),
                                FileListPageState::subtitleExtensions(), false};
  const QStringList picked = co_await _filePicker().pickFiles(request);
  if (!alive || picked.isEmpty() || !_file) co_return;
  const QString subtitlePath = picked.first();
  const SubtitleParseResult result = co_await SubtitleParser::parseFile(subtitlePath);
  if (!alive || !_file) co_return;
  if (result.error) {
    host->showSnackBar(*result.error, std::chrono::milliseconds(3000));
    co_return;
  }
  if (result.entries.isEmpty()) {
    host->showSnackBar(QStringLiteral("字幕文件中没有有效内容"));
    co_return;
  }
  // Holds on to this file while the question is open, so the sentences replaced belong to the file
  // that was asked about even if _file changes meanwhile.
  const std::shared_ptr<AudioFile> file = _file;
  const auto existing = storage.getSentencesByAudio(file->id);
  if (!existing.empty()) {
    const ConfirmRequest ask{QStringLiteral("替换句子"),
                             QStringLiteral("该音频已有 %1 条句子，是否用字幕替换？").arg(existing.size()),
                             QStringLiteral("替换"), QStringLiteral("取消"), false};
    const auto confirmed = co_await host->confirm(ask);
    // Only an explicit yes goes on; a dismissed dialog counts as a no.
    if (!alive || confirmed != true) co_return;
  }
  try {
    // The old sentences go only now, after the parse, the check for entries and the question, so
    // an unreadable or empty subtitle file leaves them untouched.
    for (const auto& sentence : existing) storage.deleteSentence(sentence->id);
    const auto sentences = sentencesFromSubtitles(result.entries, file->id);
    storage.addSentences(sentences);
    file->isProcessed = true;
    file->updatedAt = AppDateUtils::now();
    storage.addAudioFile(file);
    // The highlight follows at the next position event.
    _reloadSentences();
    host->showSnackBar(QStringLiteral("成功导入 %1 条句子").arg(sentences.size()));
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.importSubtitle: " + QString::fromUtf8(error.what());
    host->showSnackBar(QStringLiteral("导入失败: ") + QString::fromUtf8(error.what()));
  }
}

// The strings and callbacks are taken by value so that they live in the coroutine's own frame
// while it is suspended.
QCoro::Task<AsrResult> PlayerPageState::_recognise(QString objectKey, QString fileId,
                                                   AsrService::AttemptCallback onAttempt,
                                                   AsrService::ContinueCallback askContinue) {
  // A recogniser that has been set takes the place of the service and gets the same arguments.
  if (_recognizer) co_return co_await _recognizer(objectKey, fileId, onAttempt, askContinue);
  AsrService asr;
  co_return co_await asr.triggerAndPoll(objectKey, fileId, onAttempt, askContinue);
}

// Sends the uploaded audio to cloud recognition and replaces the file's sentences with the result.
// The status members drive the progress display; the storage work uses only locals, so it can
// finish after the screen has closed.
QCoro::Task<> PlayerPageState::cloudAsrRecognizeFlow() {
  DialogHost* host = dialogHost();
  if (!host || !_file || _isRecognising) co_return;
  const auto alive = this->alive();
  StorageService& storage = StorageService::instance();
  const std::shared_ptr<AudioFile> file = _file;
  // A missing key and an empty one are treated alike: the audio has not been uploaded.
  const QString objectKey = file->objectKey.value_or(QString());
  if (objectKey.isEmpty()) {
    const QString title = QStringLiteral("无法识别");
    const QString message = QStringLiteral("该音频文件尚未上传到云端，请先上传文件后再进行识别。");
    const QString ok = QStringLiteral("知道了");
    co_await _showMessage(title, message, ok);
    co_return;
  }
  const ConfirmRequest ask{QStringLiteral("云端音频识别"),
                           QStringLiteral("是否对该音频进行云端语音识别？\n识别结果将替换现有句子。"),
                           QStringLiteral("开始识别"), QStringLiteral("取消"), false};
  const auto confirmed = co_await host->confirm(ask);
  if (!alive || confirmed != true) co_return;

  _isRecognising = true;
  _recognitionStatus = QStringLiteral("云端识别中 (0/%1)").arg(AsrService::kMaxAttempts);
  emit changed();
  // Holds its own copy of alive, since an attempt may be reported after the screen has closed;
  // this must not be touched then.
  auto onAttempt = [this, alive](int attempt, int maxAttempts) {
    if (!alive) return;
    _recognitionStatus = QStringLiteral("云端识别中 (%1/%2)").arg(attempt).arg(maxAttempts);
    emit changed();
  };
  // The captures live in the lambda object, not in the coroutine it starts, so that object must
  // outlast the returned task.
  auto askContinue = [this, alive, host]() -> QCoro::Task<bool> {
    if (!alive) co_return false;
    const ConfirmRequest more{QStringLiteral("识别超时"), QStringLiteral("语音识别尚未完成，是否继续等待？"),
                              QStringLiteral("继续等待"), QStringLiteral("取消"), false};
    const auto answer = co_await host->confirm(more);
    // Tested again because the screen can close while the question is open; even a yes then counts
    // as a no.
    co_return alive && answer == true;
  };
  // A catch block cannot contain co_await, so the message is kept here and the dialog is shown
  // after the try statement.
  std::optional<QString> failure;
  try {
    const QString fileId = file->id;
    const AsrResult result = co_await _recognise(objectKey, fileId, onAttempt, askContinue);
    // Thrown before anything is deleted: an empty result is reported as a failure and the existing
    // sentences stay.
    if (result.sentences.empty()) throw AppException(QStringLiteral("未识别到句子"));
    // The result belongs to the file even when the screen has closed.
    for (const auto& sentence : storage.getSentencesByAudio(file->id)) storage.deleteSentence(sentence->id);
    storage.addSentences(result.sentences);
    file->isProcessed = true;
    file->updatedAt = AppDateUtils::now();
    storage.addAudioFile(file);
    if (alive) {
      // The reload comes first because the count shown is read from _sentences.
      _reloadSentences();
      host->showSnackBar(QStringLiteral("识别完成，共 %1 个句子").arg(_sentences.size()));
    }
  } catch (const std::exception& error) {
    qDebug().noquote() << "PlayerPage.cloudAsrRecognize: " + QString::fromUtf8(error.what());
    failure = friendlyError(error);
  }
  // With the screen closed there is no state left to reset and nowhere to show a failure.
  if (!alive) co_return;
  if (failure) {
    const ConfirmRequest failed{QStringLiteral("处理失败"), QStringLiteral("识别失败: ") + *failure,
                                QStringLiteral("确定"), QString(), false};
    // The answer is not used. Waiting for it keeps _isRecognising set, so a new run cannot start
    // until the message is closed.
    co_await host->confirm(failed);
    if (!alive) co_return;
  }
  // Success and failure both end here while the screen is open, which lets the flow be started
  // again.
  _isRecognising = false;
  _recognitionStatus.clear();
  emit changed();
}

}  // namespace sonavi
