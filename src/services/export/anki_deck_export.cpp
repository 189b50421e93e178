/*
 * Turns review sentences and saved words into an Anki package in two phases. Planning reads
 * storage and lists the notes, the clips to cut and the cached pronunciations, without writing
 * anything. Running needs no storage: a worker thread cuts the clips into a temporary folder and
 * writes the package beside the target, which is replaced only at the end. Sentence notes name
 * their clip before it exists, so the worker empties that field wherever cutting failed.
 */
#include "services/export/anki_deck_export.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <nlohmann/json.hpp>
#include <qcoro/qcorothread.h>

#include <algorithm>
#include <set>

#include "models/audio_file.h"
#include "models/ecdict_entry.h"
#include "models/folder.h"
#include "models/group.h"
#include "models/sentence.h"
#include "models/sentence_word.h"
#include "models/word.h"
#include "platform/mpv_clip_encoder.h"
#include "services/cloud/ecdict_service.h"
#include "services/storage/storage_service.h"
#include "utils/app_exception.h"

namespace sonavi {

namespace {

// Notes store these values as positions in the list noteTypes() returns, so both orders must
// change together.
enum NoteTypeIndex : std::size_t { kSentenceType = 0, kWordType = 1 };

// Fixed ids: a deck exported again and imported again updates the same note types.
constexpr std::int64_t kSentenceTypeId = 1735689600001;
constexpr std::int64_t kWordTypeId = 1735689600002;

const char* const kCss =
    ".card { font-family: sans-serif; font-size: 22px; text-align: center; color: #3c3c3c; background: #fff; }\n"
    ".en { font-size: 26px; }\n.zh { color: #58a700; margin-top: 12px; }\n.ph { color: #777; }\n"
    ".ex { font-size: 18px; margin-top: 16px; }\n";

// The field order is a contract: plan() fills the fields by position, and run() finds a sentence's
// audio at index 2. The templates refer to fields by name, so a renamed field must be renamed
// there too.
std::vector<AnkiNoteType> noteTypes() {
  AnkiNoteType sentence;
  sentence.id = kSentenceTypeId;
  sentence.name = QStringLiteral("Sonavi 句子");
  sentence.fields = {QStringLiteral("英文"), QStringLiteral("中文"), QStringLiteral("音频")};
  sentence.questionFormat = QStringLiteral("{{音频}}<div class=\"en\">{{英文}}</div>");
  sentence.answerFormat = QStringLiteral("{{FrontSide}}<hr id=\"answer\"><div class=\"zh\">{{中文}}</div>");
  sentence.css = QString::fromUtf8(kCss);
  AnkiNoteType word;
  word.id = kWordTypeId;
  word.name = QStringLiteral("Sonavi 单词");
  word.fields = {QStringLiteral("单词"), QStringLiteral("音标"), QStringLiteral("释义"), QStringLiteral("发音"),
                 QStringLiteral("例句"), QStringLiteral("例句翻译")};
  word.questionFormat = QStringLiteral("<div class=\"en\">{{单词}}</div>{{发音}}");
  // The {{#音标}} section is shown only when that field has text, so a word without phonetics gets
  // no bare pair of slashes.
  word.answerFormat = QStringLiteral(
      "{{FrontSide}}<hr id=\"answer\"><div class=\"ph\">{{#音标}}/{{音标}}/{{/音标}}</div>"
      "<div class=\"zh\">{{释义}}</div><div class=\"ex\">{{例句}}</div><div class=\"ex zh\">{{例句翻译}}</div>");
  word.css = QString::fromUtf8(kCss);
  return {sentence, word};
}

// A media name from a record id: ASCII letters, digits, '-' and '_' only.
QString mediaName(const QString& prefix, const QString& id) {
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
  QString safe = id;
  safe.replace(unsafe, QStringLiteral("_"));
  // "a.b" becomes "a_b", which could also be a real id; the hash of the original tells them apart.
  // A changed or long id ends up with at most 60 + 1 + 12 = 73 characters before the prefix and
  // extension.
  if (safe.size() > 80 || safe != id) {
    // Ids that were changed or cut keep apart by a hash of the original,
    // the same in every export so a second import finds the same file.
    const QByteArray sha = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1);
    safe = safe.left(60) + QLatin1Char('_') + QString::fromLatin1(sha.toHex().left(12));
  }
  return prefix + safe + QStringLiteral(".mp3");
}

QString sound(const QString& name) { return QStringLiteral("[sound:") + name + QLatin1Char(']'); }

// The dictionary's line breaks are written as backslash-n.
QString dictionaryText(const std::optional<QString>& text) {
  QString t = text.value_or(QString());
  t.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  return t.trimmed();
}

struct WordMeaning {
  QString meaning;
  QString phonetic;
};

// A captured word keeps its dictionary entry as JSON; older words a plain text.
WordMeaning meaningOf(const Word& word) {
  const QString text = word.meaning.value_or(QString());
  // Only a leading brace marks the text as JSON. If parsing or reading the entry throws, the
  // stored text is returned unchanged with no phonetic.
  if (text.trimmed().startsWith(QLatin1Char('{'))) {
    try {
      const auto entry = EcdictEntry::fromJson(nlohmann::ordered_json::parse(text.toStdString()));
      QString meaning = dictionaryText(entry.translation);
      // The translation is preferred; the definition stands in when the translation is missing or
      // blank.
      if (meaning.isEmpty()) meaning = dictionaryText(entry.definition);
      return {meaning, entry.phonetic.value_or(QString())};
    } catch (const std::exception&) {
    }
  }
  return {text, QString()};
}

// A folder belongs to the audio file and a group to the sentence. A folder scope therefore narrows
// the files, while a group scope walks all files and filters their sentences.
std::vector<std::shared_ptr<Sentence>> poolSentences(const StorageService& storage, const AnkiExportScope& scope) {
  std::vector<std::shared_ptr<Sentence>> out;
  const auto keep = [&](const std::vector<std::shared_ptr<Sentence>>& sentences) {
    for (const auto& s : sentences) {
      if (s->isDeleted || !s->inReviewPool) continue;
      if (scope.kind == AnkiExportScope::Kind::group && s->groupId != scope.id) continue;
      out.push_back(s);
    }
  };
  if (scope.kind == AnkiExportScope::Kind::folder) {
    for (const auto& file : storage.getAudioFilesByFolder(scope.id)) keep(storage.getSentencesByAudio(file->id));
  } else {
    for (const auto& file : storage.getAllAudioFiles()) keep(storage.getSentencesByAudio(file->id));
  }
  return out;
}

// The sentence a word was first captured from, if it is still stored.
std::shared_ptr<Sentence> capturedFrom(const StorageService& storage, const Word& word) {
  auto links = storage.getByWord(word.word);
  // Oldest link first. If the sentence of the oldest link is deleted or gone, the next oldest is
  // tried, and null means none is left.
  std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a->addedAt.isBefore(b->addedAt); });
  for (const auto& link : links) {
    const auto s = storage.getSentenceById(link->sentenceId);
    if (s && !s->isDeleted) return s;
  }
  return nullptr;
}

}  // namespace

QString AnkiDeckExport::deckName(const StorageService& storage, const AnkiExportScope& scope) {
  switch (scope.kind) {
    case AnkiExportScope::Kind::all:
      return QStringLiteral("Sonavi 复习池");
    case AnkiExportScope::Kind::group: {
      const auto group = storage.getGroup(scope.id);
      // A group that is unknown or deleted shows its id in place of a name.
      return QStringLiteral("Sonavi · ") + (group && !group->isDeleted ? group->name : scope.id);
    }
    case AnkiExportScope::Kind::folder: {
      const auto folder = storage.getFolder(scope.id);
      return QStringLiteral("Sonavi · ") + (folder ? folder->name : scope.id);
    }
  }
  return QStringLiteral("Sonavi");
}

// Each pooled sentence adds to three tallies: the total, its group and its file's folder. The
// filter has to stay in step with poolSentences(), or the counts shown would differ from the deck.
// Words add nothing to a folder, as a folder export has none.
AnkiDeckExport::ScopeCounts AnkiDeckExport::countScopes(const StorageService& storage) {
  ScopeCounts counts;
  for (const auto& file : storage.getAllAudioFiles()) {
    for (const auto& s : storage.getSentencesByAudio(file->id)) {
      if (s->isDeleted || !s->inReviewPool) continue;
      ++counts.all.sentences;
      ++counts.byGroup[s->groupId].sentences;
      ++counts.byFolder[file->folderId].sentences;
    }
  }
  for (const auto& w : storage.getAllWords()) {
    ++counts.all.words;
    ++counts.byGroup[w->groupId].words;
  }
  return counts;
}

AnkiExportPlan AnkiDeckExport::plan(const StorageService& storage, const AnkiExportScope& scope) {
  AnkiExportPlan plan;
  plan.package.deckName = deckName(storage, scope);
  plan.package.noteTypes = noteTypes();

  for (const auto& s : poolSentences(storage, scope)) {
    AnkiNote note;
    note.noteType = kSentenceType;
    // Anki recognises a note by its guid, so one derived from the record id lets a later import
    // update the note instead of adding a second.
    note.guid = QStringLiteral("sonavi-sentence-") + s->id;
    note.tags = {QStringLiteral("sonavi"), QStringLiteral("sonavi_句子")};
    QString clipField;
    const auto file = storage.getAudioFile(s->audioFileId);
    // A clip is planned only when the source file is on disk and the time range is not empty.
    // Otherwise the note is still exported, with an empty audio field, and counted.
    if (file && !file->isDeleted && !file->filePath.isEmpty() && QFileInfo(file->filePath).isFile() &&
        s->endTime > s->startTime) {
      const QString name = mediaName(QStringLiteral("sonavi_"), s->id);
      plan.clips.push_back({file->filePath, s->startTime, s->endTime, name});
      clipField = sound(name);
    } else {
      ++plan.sentencesWithoutAudio;
    }
    note.fields = {ankiFieldText(s->englishText), ankiFieldText(s->chineseText), clipField};
    plan.package.notes.push_back(std::move(note));
    ++plan.sentenceNotes;
  }

  if (scope.kind != AnkiExportScope::Kind::folder) {
    const std::optional<QString> group =
        scope.kind == AnkiExportScope::Kind::group ? std::optional<QString>(scope.id) : std::nullopt;
    auto words = storage.getAllWords(group);
    // Gives the notes the same order in each export. The comparison is by character code, so "Zoo"
    // comes before "apple".
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a->word < b->word; });
    for (const auto& w : words) {
      const WordMeaning meaning = meaningOf(*w);
      QString pronunciation;
      const QString cached = EcdictService::pronunciationPath(w->word);
      // Only a pronunciation already on disk is used, so planning makes no network request. An
      // empty file counts as absent.
      if (QFileInfo(cached).isFile() && QFileInfo(cached).size() > 0) {
        const QString name = mediaName(QStringLiteral("sonavi_word_"), w->word.toLower());
        plan.package.media.push_back({name, cached});
        pronunciation = sound(name);
      }
      const auto sentence = capturedFrom(storage, *w);
      AnkiNote note;
      note.noteType = kWordType;
      note.guid = QStringLiteral("sonavi-word-") + w->word;
      note.tags = {QStringLiteral("sonavi"), QStringLiteral("sonavi_单词")};
      note.fields = {ankiFieldText(w->word),
                     ankiFieldText(meaning.phonetic),
                     ankiFieldText(meaning.meaning),
                     pronunciation,
                     sentence ? ankiFieldText(sentence->englishText) : QString(),
                     sentence ? ankiFieldText(sentence->chineseText) : QString()};
      plan.package.notes.push_back(std::move(note));
      ++plan.wordNotes;
    }
  }
  return plan;
}

// The plan is taken by value so that it lives in the coroutine's frame, where the worker reads and
// changes it by reference.
QCoro::Task<AnkiExportOutcome> AnkiDeckExport::run(AnkiExportPlan plan, QString outPath, Progress progress,
                                                   CancelFlag cancel) {
  AnkiExportOutcome outcome;
  outcome.sentenceNotes = plan.sentenceNotes;
  outcome.wordNotes = plan.wordNotes;
  outcome.sentencesWithoutAudio = plan.sentencesWithoutAudio;
  if (plan.package.notes.empty()) throw AppException(QStringLiteral("没有可导出的卡片：复习池中没有句子或单词"));
  // A missing flag is replaced by one that stays false, so the worker can test it without a null
  // check.
  if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);

  // The folder and the clips in it are removed when this object goes out of scope, on success,
  // cancellation and failure alike.
  QTemporaryDir work;
  if (!work.isValid()) throw AppException(QStringLiteral("无法创建临时文件夹"));
  // Writing beside the target keeps the final rename within one folder and leaves an earlier deck
  // untouched until the new one is complete.
  const QString part = outPath + QStringLiteral(".part");
  const QString workPath = work.path();
  // Progress reaches this thread through `receiver`; it lives until the export ends.
  QObject receiver;
  QObject* const to = &receiver;
  QString error;
  // The plan, outcome and error are shared by reference without a lock. That holds because this
  // coroutine does not touch them between starting the worker and the end of the wait.
  std::unique_ptr<QThread> worker(QThread::create([&plan, &outcome, &error, workPath, part, cancel, to, progress] {
    const int total = int(plan.clips.size());
    // Clip fields of sentences whose clip could not be cut are emptied.
    std::set<QString> failed;
    for (int i = 0; i < total; ++i) {
      // Cancellation is noticed only between clips: the clip being cut is finished first, and the
      // package is written to its end once that has begun.
      if (cancel->load()) {
        outcome.cancelled = true;
        return;
      }
      const AnkiClipJob& clip = plan.clips[std::size_t(i)];
      const QString path = QDir(workPath).filePath(clip.mediaName);
      try {
        encodeMp3Clip(clip.sourcePath, clip.startMs, clip.endMs, path);
        plan.package.media.push_back({clip.mediaName, path});
        ++outcome.clips;
      } catch (const std::exception& e) {
        // One failed clip does not end the export. Its name is remembered for the pass over the
        // notes below, and its source and times go into the outcome.
        failed.insert(clip.mediaName);
        outcome.clipFailures << QFileInfo(clip.sourcePath).fileName() + QStringLiteral(" %1–%2 秒：")
                                                                           .arg(clip.startMs / 1000.0, 0, 'f', 1)
                                                                           .arg(clip.endMs / 1000.0, 0, 'f', 1) +
                                    QString::fromUtf8(e.what());
      }
      if (progress) {
        // Failed clips count as well, so three clips with one failure still reach 3 of 3.
        const AnkiExportProgress p{i + 1, total};
        // Queued to the receiver, so the callback runs on the thread that started the export.
        // Calls still pending when the receiver is destroyed are dropped.
        QMetaObject::invokeMethod(to, [progress, p] { progress(p); }, Qt::QueuedConnection);
      }
    }
    for (AnkiNote& note : plan.package.notes) {
      if (note.noteType != kSentenceType) continue;
      for (const QString& name : failed) {
        // Without this the card would refer to a sound that is not in the package.
        if (note.fields[2] == sound(name)) note.fields[2].clear();
      }
    }
    // An exception leaving a thread's function would end the program, so its text is handed over
    // in `error` and thrown again after the wait.
    try {
      writeAnkiPackage(plan.package, workPath, part);
    } catch (const AppException& e) {
      error = e.message();
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  }));
  worker->start();
  co_await qCoro(worker.get()).waitForFinished();
  // A cancelled export returns its outcome normally, while a failure throws. Either way the
  // partial file is removed first.
  if (outcome.cancelled || !error.isEmpty()) {
    QFile::remove(part);
    if (outcome.cancelled) co_return outcome;
    throw AppException(error);
  }
  // QFile::rename does not overwrite an existing file, so the old deck has to be removed first. If
  // that fails, the old deck stays and the new one is discarded.
  if (QFileInfo::exists(outPath) && !QFile::remove(outPath)) {
    QFile::remove(part);
    throw AppException(QStringLiteral("无法替换已有的文件: ") + outPath);
  }
  if (!QFile::rename(part, outPath)) {
    QFile::remove(part);
    throw AppException(QStringLiteral("无法保存导出的卡组: ") + outPath);
  }
  qDebug().noquote() << QStringLiteral("[AnkiDeckExport] %1: %2 句子, %3 单词, %4 段音频")
                            .arg(outPath)
                            .arg(outcome.sentenceNotes)
                            .arg(outcome.wordNotes)
                            .arg(outcome.clips);
  co_return outcome;
}

}  // namespace sonavi
