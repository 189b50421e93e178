/*
 * Brings a picked subtitle file into the stored sentences of one audio file. Everything that can
 * end the import early, such as a cancelled pick, a parse error, an empty file or a refused
 * question, is settled before the first sentence is deleted. From there on run() has no co_await,
 * so deleting, storing and marking the file happen in one go without a return to the event loop.
 * Parse errors and empty files are reported in a snack bar, while a cancelled pick or a deleted
 * audio file ends the flow silently.
 */
#include "widgets/shared/subtitle_import_flow.h"

#include <QDebug>
#include <algorithm>
#include <exception>

#include "models/audio_file.h"
#include "models/record_adapters.h"
#include "models/sentence.h"
#include "services/storage/storage_service.h"
#include "services/subtitles/subtitle_import.h"
#include "services/subtitles/subtitle_parser.h"
#include "utils/date_utils.h"
#include "widgets/shared/file_picker.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

const QStringList& SubtitleImportFlow::extensions() {
  static const QStringList extensions = {QStringLiteral("srt"), QStringLiteral("vtt"), QStringLiteral("ssa"),
                                         QStringLiteral("ass"), QStringLiteral("sub"), QStringLiteral("lrc")};
  return extensions;
}

// The text starts with a line break because it is appended to the replace question. Three
// sentences of which two are in the pool give a note that names 2.
QString SubtitleImportFlow::reviewPoolNote(const std::vector<std::shared_ptr<Sentence>>& sentences) {
  const auto inPool = std::count_if(sentences.begin(), sentences.end(), [](const auto& s) { return s->inReviewPool; });
  if (inPool == 0) return {};
  return QStringLiteral("\n其中 %1 条在复习池中，替换后将移出复习池（复习记录保留）。").arg(inPool);
}

// The screen comes first because the ScreenFlow promise takes its guard from the first argument.
// The id, callback and tag are passed by value, so the coroutine frame keeps them across the
// waits.
ScreenFlow<> SubtitleImportFlow::run(ScreenState& screen, FilePicker& picker, QString audioFileId,
                                      std::function<void()> stored, QString logTag) {
  DialogHost* host = screen.dialogHost();
  StorageService& storage = StorageService::instance();
  // The file is the one the import began for, whatever the screen shows after the waits.
  const auto current = [&storage, audioFileId]() -> std::shared_ptr<AudioFile> {
    // Looked up anew at each call, since the file can be deleted during a wait; one that is only
    // flagged isDeleted counts as gone too.
    auto file = storage.getAudioFile(audioFileId);
    return file && !file->isDeleted ? file : nullptr;
  };
  if (!host || !current()) co_return;
  const FilePickRequest request{QStringLiteral("选择字幕文件"), QStringLiteral("字幕文件"), extensions(), false};
  const QStringList picked = co_await picker.pickFiles(request);
  if (picked.isEmpty()) co_return;
  const QString subtitlePath = picked.first();
  const SubtitleParseResult result = co_await SubtitleParser::parseFile(subtitlePath);
  if (result.error) {
    host->showSnackBar(*result.error, std::chrono::milliseconds(3000));
    co_return;
  }
  if (result.entries.isEmpty()) {
    host->showSnackBar(QStringLiteral("字幕文件中没有有效内容"));
    co_return;
  }
  // Checked before the question, so the user is not asked about a file that vanished during
  // picking or parsing.
  if (!current()) co_return;
  const auto existing = storage.getSentencesByAudio(audioFileId);
  if (!existing.empty()) {
    const ConfirmRequest ask{
        QStringLiteral("替换句子"),
        QStringLiteral("该音频已有 %1 条句子，是否用字幕替换？").arg(existing.size()) + reviewPoolNote(existing),
        QStringLiteral("替换"), QStringLiteral("取消"), false};
    const auto confirmed = co_await host->confirm(ask);
    // The answer is an optional: false and an empty value both differ from true, so a dismissed
    // question stops the import just like a refusal.
    if (confirmed != true) co_return;
  }
  // The question may have stood open for a while, so the file is fetched once more; this is also
  // the object updated below.
  const auto file = current();
  if (!file) co_return;
  try {
    // What the file holds now goes, also a sentence that arrived during the question.
    for (const auto& sentence : storage.getSentencesByAudio(audioFileId)) storage.deleteSentence(sentence->id);
    const auto sentences = sentencesFromSubtitles(result.entries, audioFileId);
    storage.addSentences(sentences);
    file->isProcessed = true;
    file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
    storage.addAudioFile(file);
    // Calling an empty std::function would throw, hence the test. An exception from the callback
    // itself ends in the catch below and shows the failure message, although the sentences have
    // been handed to the storage by then.
    if (stored) stored();
    host->showSnackBar(QStringLiteral("成功导入 %1 条句子").arg(sentences.size()));
  } catch (const std::exception& error) {
    qDebug().noquote() << logTag + ".importSubtitle: " + QString::fromUtf8(error.what());
    host->showSnackBar(QStringLiteral("导入失败: ") + QString::fromUtf8(error.what()));
  }
}

}  // namespace sonavi
