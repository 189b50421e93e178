#include "widgets/shared/subtitle_import_flow.h"

#include <QDebug>
#include <exception>

#include "models/record_adapters.h"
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

QCoro::Task<> SubtitleImportFlow::run(ScreenState& screen, FilePicker& picker, FileLookup fileFor,
                                      std::function<void()> stored, QString logTag) {
  DialogHost* host = screen.dialogHost();
  if (!host || !fileFor()) co_return;
  const auto alive = screen.alive();
  StorageService& storage = StorageService::instance();
  const FilePickRequest request{QStringLiteral("选择字幕文件"), QStringLiteral("字幕文件"), extensions(), false};
  const QStringList picked = co_await picker.pickFiles(request);
  if (!alive || picked.isEmpty()) co_return;
  const QString subtitlePath = picked.first();
  const SubtitleParseResult result = co_await SubtitleParser::parseFile(subtitlePath);
  if (!alive) co_return;
  if (result.error) {
    host->showSnackBar(*result.error, std::chrono::milliseconds(3000));
    co_return;
  }
  if (result.entries.isEmpty()) {
    host->showSnackBar(QStringLiteral("字幕文件中没有有效内容"));
    co_return;
  }
  auto file = fileFor();
  if (!file) co_return;
  const auto existing = storage.getSentencesByAudio(file->id);
  if (!existing.empty()) {
    const ConfirmRequest ask{QStringLiteral("替换句子"),
                             QStringLiteral("该音频已有 %1 条句子，是否用字幕替换？").arg(existing.size()),
                             QStringLiteral("替换"), QStringLiteral("取消"), false};
    const auto confirmed = co_await host->confirm(ask);
    if (!alive || confirmed != true) co_return;
    file = fileFor();
    if (!file) co_return;
  }
  try {
    for (const auto& sentence : existing) storage.deleteSentence(sentence->id);
    const auto sentences = sentencesFromSubtitles(result.entries, file->id);
    storage.addSentences(sentences);
    file->isProcessed = true;
    file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
    storage.addAudioFile(file);
    if (stored) stored();
    host->showSnackBar(QStringLiteral("成功导入 %1 条句子").arg(sentences.size()));
  } catch (const std::exception& error) {
    qDebug().noquote() << logTag + ".importSubtitle: " + QString::fromUtf8(error.what());
    host->showSnackBar(QStringLiteral("导入失败: ") + QString::fromUtf8(error.what()));
  }
}

}  // namespace sonavi
