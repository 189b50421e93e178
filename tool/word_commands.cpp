// word add WORD [--meaning TEXT] [--data-dir DIR]
// word rate WORD 1|2|3|4 [--data-dir DIR]
// word remove WORD [--data-dir DIR]
//
// Each changes the review pool through the same state holder and storage
// calls the screens use, so the change carries the stamps the sync reads.
#include <iostream>
#include <optional>

#include "data_folder.h"
#include "models/group.h"
#include "providers/word_provider.h"
#include "services/storage/storage_service.h"
#include "tool_command.h"
#include "tool_options.h"

namespace sonavi::tool {

namespace {

const char* const kAddUsage = "WORD [--meaning TEXT] [--data-dir DIR]";
const char* const kRateUsage = "WORD 1|2|3|4 [--data-dir DIR]";
const char* const kRemoveUsage = "WORD [--data-dir DIR]";

std::string quoted(const QString& text) { return "\"" + text.toStdString() + "\""; }

// The review group new words join: the one chosen on the review screen,
// else the default group.
QString currentGroupId() {
  const auto settings = StorageService::instance().getSettings();
  return settings->currentGroupId ? *settings->currentGroupId : Group::kDefaultId;
}

// The word in the pool under the text as given, else under its lower-case
// form (the key a captured word gets).
std::shared_ptr<Word> findLiveWord(const QString& text) {
  for (const QString& key : {text, text.toLower()}) {
    const auto word = StorageService::instance().getWord(key);
    if (word && !word->isDeleted) return word;
  }
  return nullptr;
}

std::optional<ReviewRating> ratingFromKey(const QString& key) {
  if (key == QLatin1String("1")) return ReviewRating::again;
  if (key == QLatin1String("2")) return ReviewRating::hard;
  if (key == QLatin1String("3")) return ReviewRating::good;
  if (key == QLatin1String("4")) return ReviewRating::easy;
  return std::nullopt;
}

int add(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir"), QStringLiteral("--meaning")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "word add", kAddUsage, err);
  // A tapped word is captured under its lower-case form.
  const QString key = o.positional[0].trimmed().toLower();
  if (key.isEmpty()) return usageError(QStringLiteral("WORD is empty"), "word add", kAddUsage, err);
  const std::optional<QString> meaning =
      o.has("--meaning") ? std::optional<QString>(o.value("--meaning")) : std::nullopt;
  return withDataFolder(o, err, [&] {
    const QString group = currentGroupId();
    WordProvider words;
    const auto added = words.addWord(group, key, meaning);
    if (!added) {
      err << "单词 " << quoted(key) << " 已在单词本中\n";
      return 1;
    }
    out << "已添加单词 " << quoted(added->word) << " 到复习池，分组 " << group.toStdString() << "，下次复习 "
        << added->nextReview.toIsoString().toStdString() << '\n';
    return 0;
  });
}

int rate(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 2) return usageError(o.problem, "word rate", kRateUsage, err);
  const std::optional<ReviewRating> rating = ratingFromKey(o.positional[1]);
  if (!rating) {
    return usageError(QStringLiteral("评分必须是 1、2、3 或 4（1 重来，2 困难，3 良好，4 简单），而不是 ") + o.positional[1],
                      "word rate", kRateUsage, err);
  }
  return withDataFolder(o, err, [&] {
    const auto word = findLiveWord(o.positional[0]);
    if (!word) {
      err << "单词 " << quoted(o.positional[0]) << " 不在复习池中\n";
      return 1;
    }
    const std::int64_t intervalBefore = word->interval;
    const double easeBefore = word->easeFactor;
    WordProvider words;
    const auto entry = words.recordWordRating(word, *rating);
    const std::string name = reviewRatingName(*rating).toStdString();
    if (!entry) {
      // The review screen shows the word again later in the same session
      // and stores nothing.
      out << "单词 " << quoted(word->word) << " 评为 " << name << "：只在本轮复习中稍后再出现，日程与复习记录不变\n";
      return 0;
    }
    out << "单词 " << quoted(word->word) << " 评为 " << name << "：间隔 " << intervalBefore << " → " << word->interval
        << " 天，难度系数 " << easeBefore << " → " << word->easeFactor << "，下次复习 "
        << word->nextReview.toIsoString().toStdString() << "，复习记录 " << entry->id.toStdString() << '\n';
    return 0;
  });
}

int remove(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, {QStringLiteral("--data-dir")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "word remove", kRemoveUsage, err);
  return withDataFolder(o, err, [&] {
    const auto word = findLiveWord(o.positional[0]);
    if (!word) {
      err << "单词 " << quoted(o.positional[0]) << " 不在复习池中\n";
      return 1;
    }
    // As "移出复习池" on the review screen.
    StorageService::instance().removeWordFromReviewPool(word->word);
    out << "已将单词 " << quoted(word->word) << " 移出复习池\n";
    return 0;
  });
}

CommandRegistration addCommand({"word", "add", kAddUsage, add});
CommandRegistration rateCommand({"word", "rate", kRateUsage, rate});
CommandRegistration removeCommand({"word", "remove", kRemoveUsage, remove});

}  // namespace

}  // namespace sonavi::tool
