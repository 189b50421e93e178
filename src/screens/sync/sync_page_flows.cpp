// The sync screen's run: the upload offer before it, the run itself with the
// wake lock held, the download offer after it, and the debug figures.
#include <QDebug>
#include <exception>
#include <optional>

#include "models/folder.h"
#include "models/group.h"
#include "models/review_history.h"
#include "models/sentence.h"
#include "models/word.h"
#include "screens/sync/sync_page.h"
#include "screens/sync/sync_run_flag.h"
#include "platform/wake_lock.h"
#include "services/storage/storage_service.h"
#include "services/sync/library_account.h"
#include "services/sync/sync_service.h"
#include "store/box.h"
#include "utils/error_utils.h"
#include "widgets/shared/merge_library_question.h"

namespace sonavi {

namespace {

bool hasObjectKey(const AudioFile& file) { return file.objectKey && !file.objectKey->isEmpty(); }

// "  • ... 等共 {n} 个" after the listed names when some are left out.
QStringList listedNames(const std::vector<std::shared_ptr<AudioFile>>& files, int listed) {
  QStringList lines;
  const int n = static_cast<int>(files.size());
  for (int i = 0; i < n && i < listed; ++i) lines.append(QStringLiteral("  • ") + files[static_cast<std::size_t>(i)]->fileName);
  if (n > listed) lines.append(QStringLiteral("  • ... 等共 %1 个").arg(n));
  return lines;
}

ConfirmRequest notice(const QString& title, const QString& message) {
  return ConfirmRequest{title, message, QStringLiteral("确定"), QString(), false};
}

// Holds the wake lock and the process-wide run flag for one run, and lets
// both go when the run ends however it ends, also after the screen is gone.
class RunHold {
 public:
  RunHold() {
    wakeLock().enable();
    SyncRunFlag::instance().setRunning(true);
  }
  ~RunHold() {
    SyncRunFlag::instance().setRunning(false);
    wakeLock().disable();
  }
  RunHold(const RunHold&) = delete;
  RunHold& operator=(const RunHold&) = delete;
};

}  // namespace

std::vector<std::shared_ptr<AudioFile>> SyncPageState::getPendingUploadFiles() {
  std::vector<std::shared_ptr<AudioFile>> files;
  for (const auto& file : StorageService::instance().getAllAudioFiles()) {
    if (file->storageType == StorageType::external && !hasObjectKey(*file)) files.push_back(file);
  }
  return files;
}

std::vector<std::shared_ptr<AudioFile>> SyncPageState::getPendingDownloadFiles() {
  std::vector<std::shared_ptr<AudioFile>> files;
  for (const auto& file : StorageService::instance().getAllAudioFiles()) {
    if (file->storageType == StorageType::pending && hasObjectKey(*file)) files.push_back(file);
  }
  return files;
}

QVariantMap SyncPageState::preSyncDialogArguments(const std::vector<std::shared_ptr<AudioFile>>& files) {
  return {{QStringLiteral("title"), QStringLiteral("同步前检查")},
          {QStringLiteral("heading"), QStringLiteral("待上传文件 (%1)：").arg(files.size())},
          {QStringLiteral("lines"), listedNames(files, kPreSyncListed)}};
}

QVariantMap SyncPageState::downloadPromptArguments(const std::vector<std::shared_ptr<AudioFile>>& files) {
  return {{QStringLiteral("title"), QStringLiteral("发现待下载文件")},
          {QStringLiteral("message"),
           QStringLiteral("同步完成，有 %1 个音频文件尚未下载到本地，是否立即下载？").arg(files.size())},
          {QStringLiteral("listTitle"), QStringLiteral("文件列表：")},
          {QStringLiteral("lines"), listedNames(files, kDownloadListed)}};
}

ScreenFlow<QString> SyncPageState::showPreSyncDialog(std::vector<std::shared_ptr<AudioFile>> files) {
  DialogHost* host = dialogHost();
  if (!host) co_return QString();
  const QString dialog = QStringLiteral("PreSyncDialog");
  const QVariantMap arguments = preSyncDialogArguments(files);
  const QVariant answer = co_await host->showDialog(dialog, arguments);
  co_return answer.isValid() ? answer.toString() : QString();
}

ScreenFlow<bool> SyncPageState::showDownloadPromptDialog(std::vector<std::shared_ptr<AudioFile>> files) {
  DialogHost* host = dialogHost();
  if (!host) co_return false;
  const QString dialog = QStringLiteral("DownloadPromptDialog");
  const QVariantMap arguments = downloadPromptArguments(files);
  const QVariant answer = co_await host->showDialog(dialog, arguments);
  co_return answer.isValid() && answer.toBool();
}

ScreenFlow<> SyncPageState::startSyncFlow() {
  if (isBusy()) co_return;
  if (!isLoggedIn()) {
    showLoginPrompt();
    co_return;
  }
  if (!co_await askToMergeLibrary(dialogHost())) {
    if (LibraryAccount account(StorageService::instance()); account.needsMergeConsent()) _error = account.mergeRefusal();
    emit changed();
    co_return;
  }
  // Held from the uploads before the run on, so that a screen rebuilt
  // meanwhile starts neither a second upload batch nor a second run.
  std::optional<RunHold> hold;
  const std::vector<std::shared_ptr<AudioFile>> uploads = getPendingUploadFiles();
  if (!uploads.empty()) {
    const QString answer = co_await showPreSyncDialog(uploads);
    if (answer == QStringLiteral("upload_and_sync")) {
      // Another start may have got in while the dialog was open.
      if (isBusy()) co_return;
      hold.emplace();
      co_await uploadAndProcessFiles(uploads);
    } else if (answer != QStringLiteral("skip")) {
      co_return;
    }
  }
  if (!hold) {
    if (isBusy()) co_return;
    hold.emplace();
  }
  _isSyncing = true;
  _progress.reset();
  _shownProgress.reset();
  _lastProgressRepaint.invalidate();
  _error.reset();
  _result.reset();
  emit changed();

  QPointer<SyncPageState> self(this);
  const SyncService::ProgressCallback onProgress = [self](const SyncProgress& progress) {
    if (self) self->onSyncProgress(progress);
  };
  try {
    const SyncResult result = co_await SyncService::instance().sync(onProgress);
    _result = result;
    if (!result.success) _error = result.errorMessage.value_or(QStringLiteral("同步失败，请稍后重试"));
    // A progress event still waiting is shown when its interval is over,
    // so the card never stays on an older table.
    emit changed();
    // Logged out by a 401 during the run: the counts stay as they were and
    // the screen shows the login invitation.
    loadPendingCounts();
    if (result.success) co_await checkAndPromptDownloadPendingFiles();
  } catch (const std::exception& error) {
    qDebug().noquote() << "SyncPage.startSync:" << error.what();
    _error = friendlyError(error);
  } catch (const ScreenClosed&) {
    throw;
  } catch (...) {
    _error = friendlyError(std::current_exception());
  }
  _isSyncing = false;
  _progressTimer.stop();
  emit changed();
}

ScreenFlow<> SyncPageState::startFullSyncFlow() {
  if (isBusy()) co_return;
  // Asked before the watermarks go, so that a "no" leaves the library as it was.
  if (isLoggedIn() && !co_await askToMergeLibrary(dialogHost())) {
    if (LibraryAccount account(StorageService::instance()); account.needsMergeConsent()) _error = account.mergeRefusal();
    emit changed();
    co_return;
  }
  co_await SyncService::instance().resetForFullSync();
  emit changed();  // the status reads "从未同步" now
  co_await startSyncFlow();
}

ScreenFlow<> SyncPageState::checkAndPromptDownloadPendingFiles() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const std::vector<std::shared_ptr<AudioFile>> files = getPendingDownloadFiles();
  if (files.empty()) {
    const ConfirmRequest done = notice(QStringLiteral("同步"), QStringLiteral("同步完成"));
    co_await host->confirm(done);
    co_return;
  }
  const bool download = co_await showDownloadPromptDialog(files);
  if (download) {
    co_await batchDownloadFiles(files);
    co_return;
  }
  const ConfirmRequest later =
      notice(QStringLiteral("同步完成"), QStringLiteral("同步完成，有 %1 个文件待下载").arg(files.size()));
  co_await host->confirm(later);
}

QStringList SyncPageState::getDebugStats() {
  QStringList lines;
  try {
    const StorageService& storage = StorageService::instance();
    const auto figures = [&lines](const char* name, const auto& records) {
      const auto total = static_cast<qint64>(records.size());
      qint64 deleted = 0;
      for (const auto& record : records) deleted += record->isDeleted ? 1 : 0;
      lines.append(QStringLiteral("%1: 总%2 / 删%3 / 活%4").arg(QLatin1String(name)).arg(total).arg(deleted).arg(total - deleted));
    };
    figures("folders", storage.folders().objects<Folder>());
    figures("audio_files", storage.audioFiles().objects<AudioFile>());
    figures("sentences", storage.sentences().objects<Sentence>());
    figures("words", storage.words().objects<Word>());
    lines.append(QStringLiteral("sentence_words: 总%1").arg(storage.sentenceWords().length()));
    figures("review_history", storage.reviewHistory().objects<ReviewHistory>());
    figures("groups", storage.groups().objects<Group>());
  } catch (const std::exception& error) {
    lines.append(QStringLiteral("统计失败: ") + QString::fromUtf8(error.what()));
  }
  return lines;
}

}  // namespace sonavi
