// The sync screen's transfer batches: uploading the user's own audio files
// before a run, downloading the ones other devices uploaded after it.
#include <QDebug>
#include <stdexcept>

#include "models/folder.h"
#include "screens/sync/sync_page.h"
#include "services/cloud/api_client.h"
#include "services/storage/storage_service.h"
#include "store/box.h"
#include "utils/date_utils.h"

namespace sonavi {

namespace {

// Whole percent, fraction dropped; none without a known total.
std::optional<int> percentage(std::int64_t done, std::int64_t total) {
  // An unknown or zero total gives none, which also keeps the division below from dividing by
  // zero.
  if (total <= 0) return std::nullopt;
  // Multiplying before dividing keeps the fraction from being lost too early: 1 of 3 bytes gives
  // 100 / 3 = 33, while 1 / 3 * 100 would give 0.
  return static_cast<int>(done * 100 / total);
}

}  // namespace

// Sets the whole transfer state before the one signal, so the view doesn't see a new total beside
// an old index. The index stays 0 until the batch loop reaches its first file.
void SyncPageState::_beginTransfer(int total, const QString& status) {
  _isTransferring = true;
  _transferTotal = total;
  _transferIndex = 0;
  _transferStatus = status;
  _transferFileName.clear();
  emit changed();
}

// Index and total keep their last values here; the next _beginTransfer overwrites them.
void SyncPageState::_endTransfer() {
  _isTransferring = false;
  _transferStatus.clear();
  _transferFileName.clear();
  emit changed();
}

ScreenFlow<> SyncPageState::uploadAndProcessFiles(std::vector<std::shared_ptr<AudioFile>> files) {
  AudioTransfer& transfer = _audioTransfer();
  _beginTransfer(static_cast<int>(files.size()), QString());
  // Progress callbacks can arrive after the screen is destroyed, so they go through this guarded
  // pointer and not through this.
  QPointer<SyncPageState> self(this);
  for (const auto& file : files) {
    ++_transferIndex;
    _transferStatus = QStringLiteral("上传中 0%");
    _transferFileName = file->fileName;
    emit changed();
    try {
      const QString path = file->filePath;
      const QString folderId = file->folderId;
      const AudioTransfer::Progress progress = [self](std::int64_t sent, std::int64_t total) {
        const std::optional<int> p = percentage(sent, total);
        // Without a known total the status keeps its last text.
        if (!p || !self) return;
        self->_transferStatus = QStringLiteral("上传中 %1%").arg(*p);
        emit self->changed();
      };
      // Captures the shared file and nothing of the screen, so storing the outcome doesn't depend
      // on the screen still existing. With the key set and the type internal,
      // getPendingUploadFiles no longer lists the file.
      const auto record = [file](const QString& objectKey) {
        file->objectKey = objectKey;
        // The service holds the bytes now, as after an upload from the file
        // list: the file no longer waits for a sync.
        file->storageType = StorageType::internal;
        file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
        StorageService::instance().addAudioFile(file);
      };
      QCoro::Task<QString> upload = transfer.uploadAudio(path, folderId, progress);
      co_await recordWhenDone(std::move(upload), record);
    } catch (const std::exception& error) {
      // The failure is logged and the loop goes on, so one bad file doesn't stop the uploads after
      // it.
      qDebug().noquote() << "上传/处理失败: " + file->fileName + ", " + QString::fromUtf8(error.what());
    }
  }
  ApiClient::instance().resetConnection();
  _endTransfer();
}

ScreenFlow<> SyncPageState::batchDownloadFiles(std::vector<std::shared_ptr<AudioFile>> files) {
  AudioTransfer& transfer = _audioTransfer();
  // The library hears of the new copies even when this screen is gone.
  const QPointer<AudioProvider> audioProvider = _audioProvider;
  QPointer<SyncPageState> self(this);
  int successes = 0;
  int failures = 0;
  _beginTransfer(static_cast<int>(files.size()), QStringLiteral("下载中"));
  for (const auto& file : files) {
    // Counts finished files of either outcome: after 1 success and 1 failure the next file is
    // number 3.
    _transferIndex = successes + failures + 1;
    _transferFileName = file->fileName;
    emit changed();
    try {
      // Thrown inside the try, so a file without a key counts as one failure and the batch
      // continues.
      if (!file->objectKey || file->objectKey->isEmpty()) throw std::runtime_error("the file has no object key");
      const auto folder = StorageService::instance().getFolder(file->folderId);
      // A file whose folder is not in storage still gets a place, under "audio".
      const QString subfolder = folder ? folder->name : QStringLiteral("audio");
      const QString objectKey = *file->objectKey;
      const QString fileName = file->fileName;
      const AudioTransfer::Progress progress = [self](std::int64_t received, std::int64_t total) {
        const std::optional<int> p = percentage(received, total);
        if (!p || !self) return;
        self->_transferStatus = QStringLiteral("下载中 %1%").arg(*p);
        emit self->changed();
      };
      const QString fileId = file->id;
      // Path and type change together before the file is stored, as the internal type takes it off
      // getPendingDownloadFiles. The flush follows each file, not the whole batch, and the
      // provider is told at once so the library can show the copy while later files are still
      // loading.
      const auto record = [file, audioProvider](const QString& path) {
        file->filePath = path;
        file->storageType = StorageType::internal;
        StorageService::instance().addAudioFile(file);
        StorageService::instance().audioFiles().flush();
        if (audioProvider) audioProvider->notifyListeners();
      };
      QCoro::Task<QString> download = transfer.downloadAudio(objectKey, subfolder, fileId, fileName, progress);
      co_await recordWhenDone(std::move(download), record);
      ++successes;
    } catch (const std::exception& error) {
      qDebug().noquote() << "下载失败: " + file->fileName + ", " + QString::fromUtf8(error.what());
      ++failures;
    }
  }
  // The batch counts as transferring until this notice is answered, because _endTransfer comes
  // after it. With 5 files of which 2 threw, it reports 3 and 2.
  if (DialogHost* host = dialogHost()) {
    const ConfirmRequest done{QStringLiteral("下载完成"),
                              QStringLiteral("下载完成：成功 %1 个，失败 %2 个").arg(successes).arg(failures),
                              QStringLiteral("确定"), QString(), false};
    co_await host->confirm(done);
  }
  _endTransfer();
  loadPendingCounts();
  if (audioProvider) audioProvider->notifyListeners();
}

}  // namespace sonavi
