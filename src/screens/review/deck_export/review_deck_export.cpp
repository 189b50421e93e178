/*
 * Exports the review pool as an Anki deck in one coroutine: the learner picks a scope, the plan
 * for that scope is built, a save path is asked for, and the export service writes the file. The
 * scope travels through the dialog as a plain map, written by one helper and read back by another,
 * so both must use the same keys and names. Progress reaches the page through the status,
 * percentage and running flag, each change followed by exportChanged. Cancelling only raises a
 * shared flag, and the run reports back whether it stopped.
 */
#include "screens/review/deck_export/review_deck_export.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QVariantMap>

#include "models/folder.h"
#include "models/group.h"
#include "services/storage/storage_service.h"
#include "utils/error_utils.h"
#include "widgets/shared/dialog_host.h"
#include "widgets/shared/system_file_picker.h"

namespace sonavi {

namespace {

// These names go out in the dialog's choices and come back to scopeFrom, so the two functions must
// agree. The return after the switch covers a value outside the enum.
QString scopeKindName(AnkiExportScope::Kind kind) {
  switch (kind) {
    case AnkiExportScope::Kind::all:
      return QStringLiteral("all");
    case AnkiExportScope::Kind::group:
      return QStringLiteral("group");
    case AnkiExportScope::Kind::folder:
      return QStringLiteral("folder");
  }
  return QStringLiteral("all");
}

// Any kind other than group or folder means the whole pool, including a missing one. exportFlow
// therefore checks that a kind is present before it calls this.
AnkiExportScope scopeFrom(const QVariantMap& choice) {
  const QString kind = choice.value(QStringLiteral("kind")).toString();
  const QString id = choice.value(QStringLiteral("id")).toString();
  if (kind == QLatin1String("group")) return AnkiExportScope::ofGroup(id);
  if (kind == QLatin1String("folder")) return AnkiExportScope::ofFolder(id);
  return AnkiExportScope::everything();
}

// Label and subtitle are for display; kind and id are what scopeFrom needs to rebuild the scope.
QVariantMap choice(const QString& label, const QString& subtitle, const AnkiExportScope& scope) {
  return {{QStringLiteral("label"), label},
          {QStringLiteral("subtitle"), subtitle},
          {QStringLiteral("kind"), scopeKindName(scope.kind)},
          {QStringLiteral("id"), scope.id}};
}

// Folder rows leave the words out, since a folder's scope takes only its pooled sentences.
QString countsText(const AnkiDeckExport::Counts& counts, bool withWords = true) {
  if (!withWords) return QStringLiteral("句子: %1").arg(counts.sentences);
  return QStringLiteral("句子: %1 | 单词: %2").arg(counts.sentences).arg(counts.words);
}

// A group or folder that has no entry in the counts gets a default Counts instead of an error.
template <typename Map>
AnkiDeckExport::Counts countsOf(const Map& map, const QString& id) {
  const auto it = map.find(id);
  return it == map.end() ? AnkiDeckExport::Counts{} : it->second;
}

// A file name from a deck name: no path separators or characters a desktop refuses.
QString fileNameFor(const QString& deckName) {
  // Each refused or control character becomes an underscore, so the name keeps its length up to
  // here. A deck called "A/B · C" ends as "A_B - C.apkg".
  QString name = deckName;
  static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
  for (QChar& c : name) {
    if (forbidden.contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
  }
  name.replace(QStringLiteral(" · "), QStringLiteral(" - "));
  return name.trimmed() + QStringLiteral(".apkg");
}

}  // namespace

ReviewDeckExport::ReviewDeckExport(ScreenState& screen) : ScreenPart(screen) {}
ReviewDeckExport::~ReviewDeckExport() = default;

// Counts every scope in one call and then looks each row up, so the rows need no count of their
// own. The order of appending is the order shown.
QVariantList ReviewDeckExport::scopeChoices() {
  StorageService& storage = StorageService::instance();
  QVariantList out;
  const AnkiDeckExport::ScopeCounts counts = AnkiDeckExport::countScopes(storage);
  out << choice(QStringLiteral("全部复习池"), countsText(counts.all), AnkiExportScope::everything());
  for (const auto& group : storage.getAllGroups()) {
    out << choice(QStringLiteral("分组：") + group->name, countsText(countsOf(counts.byGroup, group->id)),
                  AnkiExportScope::ofGroup(group->id));
  }
  for (const auto& folder : storage.getAllFolders()) {
    out << choice(QStringLiteral("目录：") + folder->name, countsText(countsOf(counts.byFolder, folder->id), false),
                  AnkiExportScope::ofFolder(folder->id));
  }
  return out;
}

QString ReviewDeckExport::suggestedPath(const QString& deckName) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The platform may name no documents folder, or one that does not exist; the home folder stands
  // in for both.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return QDir(folder).filePath(fileNameFor(deckName));
}

// A picker that was set wins; otherwise one is made on first use and kept. Making it needs a
// dialog host, which exportFlow has checked before it gets here.
FilePicker& ReviewDeckExport::_filePicker() {
  if (_picker) return *_picker;
  if (!_ownPicker) _ownPicker = makeWindowFilePicker(*dialogHost());
  return *_ownPicker;
}

// Only raises the flag. The running export has to notice it and end by itself, and exportFlow then
// clears the running state.
void ReviewDeckExport::cancel() {
  if (_running && _cancel) _cancel->store(true);
}

ScreenFlow<> ReviewDeckExport::exportFlow() {
  DialogHost* host = dialogHost();
  if (!host || _running) co_return;
  const auto alive = this->alive();
  StorageService& storage = StorageService::instance();

  const QString scopeDialog = QStringLiteral("AnkiExportDialog");
  const QVariantMap scopeArguments{{QStringLiteral("choices"), scopeChoices()}};
  const QVariant picked = co_await host->showDialog(scopeDialog, scopeArguments);
  const QVariantMap chosen = picked.toMap();
  // A dialog closed without a choice gives an empty map. Without this test scopeFrom would read
  // that as the whole pool.
  if (!chosen.contains(QStringLiteral("kind"))) co_return;
  const AnkiExportScope scope = scopeFrom(chosen);

  // Planned before the path is asked for, because the suggested file name comes from the plan's
  // deck name and an empty scope should end before a save dialog opens.
  AnkiExportPlan plan = AnkiDeckExport::plan(storage, scope);
  if (plan.package.notes.empty()) {
    host->showSnackBar(QStringLiteral("没有可导出的卡片：所选范围的复习池是空的"));
    co_return;
  }

  const FileSaveRequest where{QStringLiteral("导出 Anki 卡组"), QStringLiteral("Anki 卡组"), QStringLiteral("apkg"),
                              suggestedPath(plan.package.deckName)};
  const QString path = co_await _filePicker().pickSavePath(where);
  // An empty path means that no place was chosen.
  if (path.isEmpty()) co_return;

  // Counted now because the plan is moved into the run below.
  const int clips = int(plan.clips.size());
  const AnkiDeckExport::Progress progress = [this, alive](const AnkiExportProgress& p) {
    // The export can outlive the screen, so progress that arrives later must not touch its
    // members.
    if (!alive) return;
    _status = QStringLiteral("正在导出 Anki 卡组：截取音频 %1/%2").arg(p.done).arg(p.total);
    // Whole percent, rounded down: 3 of 14 clips gives 300 / 14 = 21. Without clips it is 100,
    // which also avoids dividing by zero.
    _percent = p.total > 0 ? p.done * 100 / p.total : 100;
    emit exportChanged();
  };
  // Each run gets a fresh flag, so an earlier cancel cannot stop it. The flag is shared with the
  // run, which may need it longer than this object lives.
  _cancel = std::make_shared<std::atomic<bool>>(false);
  _running = true;
  _percent = 0;
  _status = clips > 0 ? QStringLiteral("正在导出 Anki 卡组：截取音频 0/%1").arg(clips)
                      : QStringLiteral("正在导出 Anki 卡组…");
  emit exportChanged();

  AnkiExportOutcome outcome;
  // Filled in the catch block and shown after it, because co_await is not allowed inside a
  // handler.
  QString failure;
  try {
    outcome = co_await AnkiDeckExport::run(std::move(plan), path, progress, _cancel);
  } catch (const std::exception& error) {
    qDebug().noquote() << "ReviewDeckExport.export: " + QString::fromUtf8(error.what());
    failure = friendlyError(error);
  }
  // Cleared before any closing dialog, so the page no longer shows a running export while the
  // learner reads the result.
  _running = false;
  _status.clear();
  emit exportChanged();
  if (!failure.isEmpty()) {
    const ConfirmRequest failed{QStringLiteral("导出失败"), QStringLiteral("导出失败: ") + failure,
                                QStringLiteral("确定"), QString(), false};
    co_await host->confirm(failed);
    co_return;
  }
  // A cancelled run is no failure: it comes back as a normal outcome with this mark and gets only
  // a short notice.
  if (outcome.cancelled) {
    host->showSnackBar(QStringLiteral("已取消导出"));
    co_return;
  }
  // The first number is the sum of the other two: 12 sentences and 3 words make 15 cards.
  host->showSnackBar(QStringLiteral("已导出 %1 张卡片（%2 个句子，%3 个单词）到 %4")
                         .arg(outcome.sentenceNotes + outcome.wordNotes)
                         .arg(outcome.sentenceNotes)
                         .arg(outcome.wordNotes)
                         .arg(QFileInfo(path).fileName()));
  // The deck is written even when some cards lack sound. Both reasons, a file that is not on this
  // device and a clip that could not be cut, go into one dialog.
  QStringList notes;
  if (outcome.sentencesWithoutAudio > 0) {
    notes << QStringLiteral("%1 个句子的音频文件不在本机，它们的卡片没有音频。").arg(outcome.sentencesWithoutAudio);
  }
  if (!outcome.clipFailures.isEmpty()) {
    notes << QStringLiteral("以下句子的音频无法截取，它们的卡片没有音频：\n") +
                 outcome.clipFailures.join(QStringLiteral("\n"));
  }
  if (!notes.isEmpty()) {
    const ConfirmRequest partial{QStringLiteral("部分卡片没有音频"), notes.join(QStringLiteral("\n\n")),
                                 QStringLiteral("确定"), QString(), false};
    co_await host->confirm(partial);
  }
}

}  // namespace sonavi
