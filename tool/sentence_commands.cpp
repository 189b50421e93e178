// file add FOLDER_ID AUDIO SUBTITLE [--data-dir DIR]
// sentence capture ID [--data-dir DIR]
// sentence remove ID [--data-dir DIR]
//
// An audio file of the user's own added to a folder with its sentences from
// a subtitle file, as the file list's import and the subtitle import do; a
// sentence put into the review pool (into the group new items join) or taken
// out of it, as the player and the review screen do.
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <iostream>

#include "data_folder.h"
#include "models/app_settings.h"
#include "models/group.h"
#include "providers/audio_provider.h"
#include "services/storage/storage_service.h"
#include "services/subtitles/subtitle_import.h"
#include "services/subtitles/subtitle_parser.h"
#include "tool_command.h"
#include "tool_options.h"

namespace sonavi::tool {

namespace {

const char* const kFileAddUsage = "FOLDER_ID AUDIO SUBTITLE [--data-dir DIR]";
const char* const kCaptureUsage = "ID [--data-dir DIR]";
const char* const kRemoveUsage = "ID [--data-dir DIR]";

std::shared_ptr<Sentence> liveSentence(const QString& id, std::ostream& err) {
  auto sentence = StorageService::instance().getSentenceById(id);
  if (sentence && !sentence->isDeleted) return sentence;
  err << "句子不存在: " << id.toStdString() << '\n';
  return nullptr;
}

int fileAdd(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 3) return usageError(o.problem, "file add", kFileAddUsage, err);
  const QString& folderId = o.positional[0];
  const QString audio = QFileInfo(o.positional[1]).absoluteFilePath();
  const SubtitleParseResult parsed = QCoro::waitFor(SubtitleParser::parseFile(o.positional[2]));
  if (parsed.error) {
    err << parsed.error->toStdString() << '\n';
    return 1;
  }
  return withDataFolder(o, err, [&] {
    auto& storage = StorageService::instance();
    const auto folder = storage.getFolder(folderId);
    if (!folder || folder->isDeleted) {
      err << "目录不存在: " << folderId.toStdString() << '\n';
      return 1;
    }
    const std::int64_t duration = parsed.entries.isEmpty() ? 0 : static_cast<std::int64_t>(parsed.entries.back().endTime / 1000);
    AudioProvider files;
    const auto file = files.addAudioFile(duration, QFileInfo(audio).fileName(), audio, folderId);
    const auto sentences = sentencesFromSubtitles(parsed.entries, file->id);
    storage.addSentences(sentences);
    file->isProcessed = true;
    file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
    storage.addAudioFile(file);
    out << file->id.toStdString() << '\n';
    for (const auto& s : sentences) out << s->id.toStdString() << '\n';
    return 0;
  });
}

int capture(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "sentence capture", kCaptureUsage, err);
  return withDataFolder(o, err, [&] {
    const auto sentence = liveSentence(o.positional[0], err);
    if (!sentence) return 1;
    auto& storage = StorageService::instance();
    const QString group = storage.currentGroupId();
    storage.addSentenceToReviewPool(sentence->id, group);
    out << "已将句子 " << sentence->id.toStdString() << " 加入复习池，分组 " << group.toStdString() << '\n';
    return 0;
  });
}

int remove(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "sentence remove", kRemoveUsage, err);
  return withDataFolder(o, err, [&] {
    const auto sentence = liveSentence(o.positional[0], err);
    if (!sentence) return 1;
    // As "移出复习池" on the review screen.
    StorageService::instance().removeSentenceFromReviewPool(sentence->id);
    out << "已将句子 " << sentence->id.toStdString() << " 移出复习池\n";
    return 0;
  });
}

CommandRegistration fileAddCommand({"file", "add", kFileAddUsage, fileAdd});
CommandRegistration captureCommand({"sentence", "capture", kCaptureUsage, capture});
CommandRegistration removeCommand({"sentence", "remove", kRemoveUsage, remove});

}  // namespace

}  // namespace sonavi::tool
