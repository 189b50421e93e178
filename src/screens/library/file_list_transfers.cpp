// The cloud transfers of the file list: the rows' upload and download
// buttons, the single transfers with their checks, and the batch transfers.
#include <QDebug>
#include <QFileInfo>
#include <exception>

#include "screens/library/file_list_page.h"
#include "services/storage/storage_service.h"
#include "store/box.h"
#include "utils/date_utils.h"
#include "widgets/shared/dialog_host.h"

namespace sonavi {

namespace {

// A message dialog: one button, no cancel.
ConfirmRequest notice(const QString& title, const QString& message) {
  return ConfirmRequest{title, message, QStringLiteral("确定"), QString(), false};
}

// Progress callbacks: no total, no percentage; otherwise rounded toward zero.
std::optional<int> percentage(std::int64_t done, std::int64_t total) {
  if (total <= 0) return std::nullopt;
  // The multiplication comes before the division, in 64 bits; dividing first would give 0 until
  // the end. 1 of 3 gives 100 / 3 = 33, and 999 of 1000 gives 99, so 100 appears once done reaches
  // total.
  return static_cast<int>(done * 100 / total);
}

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Whether the local file and the stored object are the same bytes.
QCoro::Task<bool> isIdentical(AudioTransfer& transfer, QVariantMap info, QString path) {
  // Without both a size and an MD5 there is nothing to compare, and the answer is false, which
  // callers take as "go on with the transfer". The map and the path are taken by value because the
  // coroutine suspends; the transfer is a reference and has to outlive it.
  if (!info.contains(QStringLiteral("fileSize")) || !info.contains(QStringLiteral("md5"))) co_return false;
  // The size check comes first because it is cheap: files of different length are told apart
  // without hashing the local copy.
  if (info.value(QStringLiteral("fileSize")).toLongLong() != QFileInfo(path).size()) co_return false;
  const QString md5 = co_await transfer.getFileMd5(path);
  co_return info.value(QStringLiteral("md5")).toString() == md5;
}

// An upload whose object key is written to the file's record as soon as it
// arrives, also when the list has closed meanwhile.
QCoro::Task<QString> uploadAndRecord(AudioTransfer& transfer, std::shared_ptr<AudioFile> file,
                                     AudioTransfer::Progress progress) {
  // Path and folder are read before the transfer starts. The callback below holds the shared
  // record, so the record stays valid until the key arrives, whoever else lets go of it.
  const QString path = file->filePath;
  const QString folderId = file->folderId;
  return recordWhenDone(transfer.uploadAudio(path, folderId, std::move(progress)), [file](const QString& objectKey) {
    file->objectKey = objectKey;
    file->storageType = StorageType::internal;
    // An upload moves updatedAt on, computed from its previous value, whereas a download leaves it
    // alone.
    file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
    StorageService::instance().addAudioFile(file);
  });
}

// A download whose copy is written to the file's record as soon as it is on
// disk, also when the list has closed meanwhile; updatedAt stays as it was.
QCoro::Task<QString> downloadAndRecord(AudioTransfer& transfer, std::shared_ptr<AudioFile> file, QString objectKey,
                                       QString folderName, AudioTransfer::Progress progress) {
  const QString fileId = file->id;
  const QString fileName = file->fileName;
  return recordWhenDone(transfer.downloadAudio(objectKey, folderName, fileId, fileName, std::move(progress)),
                        [file](const QString& path) {
                          // The path is set before the record is stored, so what gets saved
                          // already points at the new copy.
                          file->filePath = path;
                          file->storageType = StorageType::internal;
                          StorageService::instance().addAudioFile(file);
                          StorageService::instance().audioFiles().flush();
                        });
}

}  // namespace

QString FileListPageState::formatFileSize(std::int64_t bytes) {
  // The bounds work out as 1023 to "1023 B", 1024 to "1.0 KB", 1'048'575 to "1024.0 KB" and
  // 1'048'576 to "1.0 MB".
  if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
  if (bytes > 1'048'575) return QString::number(static_cast<double>(bytes) / 1'048'576.0, 'f', 1) + QStringLiteral(" MB");
  return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// Decides upload and download separately. Upload depends on the disk: first a local copy, then its
// size. Download depends on the record's object key. A file with a key but no local copy can
// therefore be downloaded but not uploaded.
QVariantMap FileListPageState::_cloudButtons(const AudioFile& file) const {
  // When transfers are not offered the map holds just showCloud; the four button fields are
  // absent, so a reader has to look at showCloud first.
  if (!offersTransfers()) return {{QStringLiteral("showCloud"), false}};
  QVariantMap buttons = {{QStringLiteral("showCloud"), true}};
  // The disk is looked at on every build, as the button shows it.
  if (!hasLocalCopy(file)) {
    buttons.insert(QStringLiteral("canUpload"), false);
    buttons.insert(QStringLiteral("uploadTooltip"), QStringLiteral("本设备中文件不存在"));
  } else if (const std::int64_t size = QFileInfo(file.filePath).size(); size > kUploadLimit) {
    // The comparison is strict: a file of exactly 10'485'760 bytes may still be uploaded, one byte
    // more may not.
    buttons.insert(QStringLiteral("canUpload"), false);
    buttons.insert(QStringLiteral("uploadTooltip"), QStringLiteral("文件 %1，超过 10MB 限制").arg(formatFileSize(size)));
  } else {
    buttons.insert(QStringLiteral("canUpload"), true);
    buttons.insert(QStringLiteral("uploadTooltip"), QStringLiteral("上传到云端"));
  }
  // A missing key and an empty key both count as "not in the cloud". This reads the local record
  // and does not ask the server, so it costs no request per row.
  const bool uploaded = file.objectKey && !file.objectKey->isEmpty();
  buttons.insert(QStringLiteral("canDownload"), uploaded);
  buttons.insert(QStringLiteral("downloadTooltip"), uploaded ? QStringLiteral("从云端下载") : QStringLiteral("云端文件不存在"));
  return buttons;
}

// Stores the row's text and rebuilds so that the row picks it up. It does not mark the file busy;
// the transfers do that themselves beforehand. Progress callbacks come through here, so each
// percentage they report costs a rebuild.
void FileListPageState::_setProgress(const QString& fileId, const QString& text) {
  _progressTexts.insert(fileId, text);
  rebuild();
}

// The counterpart to marking a file busy: drops the mark and the progress text together, then
// rebuilds once. A transfer that leaves this out would keep its row busy.
void FileListPageState::_endTransfer(const QString& fileId) {
  _busyFileIds.remove(fileId);
  _progressTexts.remove(fileId);
  rebuild();
}

QString FileListPageState::_folderNameForDownload() const {
  const auto folder = StorageService::instance().getFolder(_folderId);
  // A folder that is no longer in the store does not stop the download; the copy then goes under
  // the name "audio".
  return folder ? folder->name : QStringLiteral("audio");
}

// Runs the checks and questions of a single upload, then hands over to doUploadAudio. Existence
// and size are tested again although the button reflects them, because the disk may have changed
// since the last rebuild.
ScreenFlow<> FileListPageState::uploadAudioFlow(QString fileId) {
  DialogHost* host = dialogHost();
  const auto file = _file(fileId);
  if (!host || !file || !_transfer) co_return;
  if (!hasLocalCopy(*file)) {
    const ConfirmRequest missing = notice(QStringLiteral("上传失败"), QStringLiteral("本设备中文件不存在"));
    co_await host->confirm(missing);
    co_return;
  }
  if (const std::int64_t size = QFileInfo(file->filePath).size(); size > kUploadLimit) {
    const ConfirmRequest tooBig =
        notice(QStringLiteral("上传失败"), QStringLiteral("文件 %1 超过10M无法上传").arg(formatFileSize(size)));
    co_await host->confirm(tooBig);
    co_return;
  }
  const ConfirmRequest ask{QStringLiteral("上传到云端"), QStringLiteral("是否上传 \"%1\" 到云端？").arg(file->fileName),
                           QStringLiteral("确定"), QStringLiteral("取消"), false};
  if (co_await host->confirm(ask) != true) co_return;
  if (file->objectKey && !file->objectKey->isEmpty()) {
    std::optional<QVariantMap> info;
    // Keeps a failed request apart from a successful one that found no object, since both leave
    // info empty. The handler just records the failure because co_await is not allowed inside a
    // catch block; the dialog follows after it.
    bool reached = true;
    try {
      const QString key = *file->objectKey;
      info = co_await _transfer->getFileInfo(key);
    } catch (const std::exception& error) {
      qDebug().noquote() << "FileListPage.uploadAudio: getFileInfo" << errorText(error);
      reached = false;
    }
    if (!reached) {
      const ConfirmRequest offline =
          notice(QStringLiteral("网络错误"), QStringLiteral("无法获取云端文件信息，请检查网络后重试"));
      co_await host->confirm(offline);
      co_return;
    }
    // With no stored object, or one that differs, the upload goes ahead without a further
    // question. Only identical bytes lead to a second confirmation.
    if (info) {
      const QString path = file->filePath;
      const QVariantMap stored = *info;
      const bool identical = co_await isIdentical(*_transfer, stored, path);
      if (identical) {
        const ConfirmRequest same{QStringLiteral("文件完全相同"), QStringLiteral("云端文件和本地文件完全相同，确认上传？"),
                                  QStringLiteral("确认上传"), QStringLiteral("取消"), false};
        if (co_await host->confirm(same) != true) co_return;
      }
    }
  }
  // Passes the id, not the record: doUploadAudio looks the file up again and does nothing if it is
  // gone after the dialogs.
  co_await doUploadAudio(fileId);
}

// The upload itself, without the size, existence or identity checks; a caller that needs them has
// to run them first, as uploadAudioFlow does.
ScreenFlow<> FileListPageState::doUploadAudio(QString fileId) {
  const auto file = _file(fileId);
  if (!file || !_transfer) co_return;
  const auto alive = this->alive();
  // The pointer is copied before the first suspension, so the upload and the wording of its error
  // come from the same service even if setTransfer puts in another one meanwhile.
  AudioTransfer* transfer = _transfer;
  _busyFileIds.insert(fileId);
  rebuild();
  _setProgress(fileId, QStringLiteral("上传中 0%"));
  try {
    const AudioTransfer::Progress progress = [this, alive, fileId](std::int64_t sent, std::int64_t total) {
      // The upload can outlast the list, so alive is tested before this is used. A report without
      // a known total leaves the last text standing.
      if (const auto p = percentage(sent, total); p && alive) _setProgress(fileId, QStringLiteral("上传中 %1%").arg(*p));
    };
    const QString objectKey = co_await uploadAndRecord(*transfer, file, progress);
    qDebug().noquote() << "_doUploadAudio: objectKey=" + objectKey;
    dialogHost()->showSnackBar(QStringLiteral("上传完成"));
  } catch (const std::exception& error) {
    // The log gets the raw error text; the user sees the service's friendlier wording, for 5
    // seconds.
    qDebug().noquote() << "_doUploadAudio error: " + errorText(error);
    dialogHost()->showSnackBar(transfer->friendlyError(error), std::chrono::milliseconds(5000));
  }
  // Reached after success and after a caught error alike, so the row is released in both cases.
  _endTransfer(fileId);
}

// Downloads one file. With no local copy it starts at once, without asking the server or the user.
// With one, it first compares both sides, refuses if they are identical and otherwise asks before
// overwriting.
ScreenFlow<> FileListPageState::downloadAudioFlow(QString fileId) {
  DialogHost* host = dialogHost();
  const auto file = _file(fileId);
  if (!host || !file || !_transfer) co_return;
  const auto alive = this->alive();
  AudioTransfer* transfer = _transfer;
  if (!file->objectKey || file->objectKey->isEmpty()) {
    const ConfirmRequest missing = notice(QStringLiteral("下载失败"), QStringLiteral("云端文件不存在，下载失败"));
    co_await host->confirm(missing);
    co_return;
  }
  // A copy of the key, so the comparison and the download use the same object even if the record
  // changes during a dialog or request.
  const QString objectKey = *file->objectKey;
  if (hasLocalCopy(*file)) {
    std::optional<QVariantMap> info;
    bool reached = true;
    try {
      info = co_await transfer->getFileInfo(objectKey);
    } catch (const std::exception& error) {
      qDebug().noquote() << "FileListPage.downloadAudio: getFileInfo" << errorText(error);
      reached = false;
    }
    if (!reached) {
      const ConfirmRequest offline =
          notice(QStringLiteral("网络错误"), QStringLiteral("无法获取云端文件信息，请检查网络后重试"));
      co_await host->confirm(offline);
      co_return;
    }
    const QString path = file->filePath;
    bool identical = false;
    // When the server knows no such object, identical stays false and the flow still goes on to
    // the overwrite question.
    if (info) {
      const QVariantMap stored = *info;
      identical = co_await isIdentical(*transfer, stored, path);
    }
    if (identical) {
      const ConfirmRequest same = notice(QStringLiteral("无需下载"), QStringLiteral("本地文件与云端完全相同，无需下载"));
      co_await host->confirm(same);
      co_return;
    }
    const ConfirmRequest overwrite{QStringLiteral("覆盖确认"), QStringLiteral("设备内文件已存在，是否覆盖？"),
                                   QStringLiteral("覆盖下载"), QStringLiteral("取消"), false};
    if (co_await host->confirm(overwrite) != true) co_return;
  }
  // The busy mark is set after the last question, so the early returns above have nothing to clean
  // up.
  _busyFileIds.insert(fileId);
  _setProgress(fileId, QStringLiteral("下载中 0%"));
  try {
    const QString folderName = _folderNameForDownload();
    const AudioTransfer::Progress progress = [this, alive, fileId](std::int64_t received, std::int64_t total) {
      if (const auto p = percentage(received, total); p && alive) _setProgress(fileId, QStringLiteral("下载中 %1%").arg(*p));
    };
    co_await downloadAndRecord(*transfer, file, objectKey, folderName, progress);
    // The provider is tested again because it may have gone during the download. Notifying it
    // makes its listeners, this page among them, read the new path.
    if (_audioProvider) _audioProvider->notifyListeners();
    host->showSnackBar(QStringLiteral("下载完成"));
  } catch (const std::exception& error) {
    qDebug().noquote() << "FileListPage.downloadAudio:" << errorText(error);
    const ConfirmRequest failed =
        notice(QStringLiteral("下载失败"), QStringLiteral("下载失败: ") + transfer->friendlyError(error));
    // The dialog runs as a flow of its own, so _endTransfer below frees the row at once and does
    // not wait for the user to close it. The lambda captures nothing: host and request are
    // parameters, which are copied into the coroutine and outlive the temporary lambda.
    start([](DialogHost* dialogs, ConfirmRequest request) -> QCoro::Task<> { co_await dialogs->confirm(request); }(
        host, failed));
  }
  _endTransfer(fileId);
}

ScreenFlow<> FileListPageState::batchUploadFlow() {
  DialogHost* host = dialogHost();
  if (!host || !_transfer || !_audioProvider || _isBatchRunning) co_return;
  const auto alive = this->alive();
  AudioTransfer* transfer = _transfer;
  // The selection is fixed before the question, so the number the user confirms is the number the
  // loop walks through. The shared pointers keep the records valid throughout the batch.
  std::vector<std::shared_ptr<AudioFile>> selection;
  for (const auto& file : _audioProvider->getAudioFiles(_folderId)) {
    if (hasLocalCopy(*file)) selection.push_back(file);
  }
  if (selection.empty()) {
    const ConfirmRequest none = notice(QStringLiteral("批量上传"), QStringLiteral("没有需要上传的音频文件"));
    co_await host->confirm(none);
    co_return;
  }
  const int n = static_cast<int>(selection.size());
  const ConfirmRequest ask{QStringLiteral("批量上传"), QStringLiteral("是否批量上传 %1 个音频文件？").arg(n),
                           QStringLiteral("开始上传"), QStringLiteral("取消"), false};
  // _isBatchRunning is tested a second time because another batch may have started while this
  // dialog was open.
  if (co_await host->confirm(ask) != true || _isBatchRunning) co_return;
  const std::shared_ptr<BatchRun> run = _beginBatch(n);
  int succeeded = 0;
  int failed = 0;
  // Cancelling is looked at between files, so the current transfer runs to its end. Skipped files
  // count neither way: of 5 files with 1 identical and 1 failed, the summary reports 3 succeeded
  // and 1 failed.
  for (int i = 0; i < n && !run->cancelled; ++i) {
    const auto file = selection[static_cast<std::size_t>(i)];
    _batchIndex = i + 1;
    _batchStatus = QStringLiteral("正在处理 %1").arg(file->fileName);
    rebuild();
    try {
      if (file->objectKey && !file->objectKey->isEmpty()) {
        std::optional<QVariantMap> info;
        try {
          const QString key = *file->objectKey;
          info = co_await transfer->getFileInfo(key);
        } catch (const std::exception& error) {
          // If the stored object can't be looked up, the file counts as failed and is not
          // uploaded; the batch goes on with the next one.
          ++failed;
          qDebug().noquote() << QStringLiteral("批量上传 getFileInfo 异常: %1, %2").arg(file->fileName, errorText(error));
          continue;
        }
        bool identical = false;
        if (info) {
          const QString localPath = file->filePath;
          const QVariantMap stored = *info;
          identical = co_await isIdentical(*transfer, stored, localPath);
        }
        if (identical) {
          host->showSnackBar(QStringLiteral("\"%1\" 云端文件已存在，无需上传").arg(file->fileName));
          continue;
        }
      }
      const QString name = file->fileName;
      const AudioTransfer::Progress progress = [this, alive, run, name](std::int64_t sent, std::int64_t total) {
        // Comparing _batch with this run keeps a late report of a cancelled batch from overwriting
        // the status line of a newer one.
        if (const auto p = percentage(sent, total); p && alive && _batch == run) {
          _batchStatus = QStringLiteral("正在上传 %1 %2%").arg(name, QString::number(*p));
          rebuild();
        }
      };
      co_await uploadAndRecord(*transfer, file, progress);
      ++succeeded;
    } catch (const std::exception& error) {
      qDebug().noquote() << QStringLiteral("批量上传失败: %1, 错误: %2").arg(file->fileName, errorText(error));
      ++failed;
    }
  }
  // A cancelled batch whose last file ended after a new batch began says nothing.
  if (_batch != run) co_return;
  // Safe to reset the shared batch state here, because the check above has made sure it still
  // belongs to this run.
  _endBatch();
  QString summary = QStringLiteral("批量上传完成：成功 %1 个").arg(succeeded);
  if (failed >= 1) summary += QStringLiteral("，失败 %1 个").arg(failed);
  const ConfirmRequest done = notice(QStringLiteral("批量上传"), summary);
  co_await host->confirm(done);
}

// Mirrors batchUploadFlow, but selects by object key, whether or not a local copy exists. The one
// question at the start covers the whole batch; a differing local copy brings no overwrite
// question of its own.
ScreenFlow<> FileListPageState::batchDownloadFlow() {
  DialogHost* host = dialogHost();
  if (!host || !_transfer || !_audioProvider || _isBatchRunning) co_return;
  const auto alive = this->alive();
  AudioTransfer* transfer = _transfer;
  std::vector<std::shared_ptr<AudioFile>> selection;
  for (const auto& file : _audioProvider->getAudioFiles(_folderId)) {
    if (file->objectKey && !file->objectKey->isEmpty()) selection.push_back(file);
  }
  if (selection.empty()) {
    const ConfirmRequest none = notice(QStringLiteral("批量下载"), QStringLiteral("没有需要下载的音频文件"));
    co_await host->confirm(none);
    co_return;
  }
  const int n = static_cast<int>(selection.size());
  const ConfirmRequest ask{QStringLiteral("批量下载"), QStringLiteral("是否批量下载 %1 个音频文件？").arg(n),
                           QStringLiteral("开始下载"), QStringLiteral("取消"), false};
  if (co_await host->confirm(ask) != true || _isBatchRunning) co_return;
  // Read once, so the files of one batch share a folder name even if the folder is renamed while
  // it runs.
  const QString folderName = _folderNameForDownload();
  const std::shared_ptr<BatchRun> run = _beginBatch(n);
  int succeeded = 0;
  int failed = 0;
  for (int i = 0; i < n && !run->cancelled; ++i) {
    const auto file = selection[static_cast<std::size_t>(i)];
    _batchIndex = i + 1;
    _batchStatus = QStringLiteral("正在处理 %1").arg(file->fileName);
    rebuild();
    try {
      // The selection took only files with a key, which is why it is read here without a test. An
      // error from the lookup goes to the same handler as a failed download and counts once.
      const QString key = *file->objectKey;
      const std::optional<QVariantMap> info = co_await transfer->getFileInfo(key);
      // A missing object is a failure here, since there is nothing to fetch; in the batch upload
      // the same answer leads to an upload.
      if (!info) {
        ++failed;
        qDebug().noquote() << QStringLiteral("批量下载 文件不存在: %1").arg(file->fileName);
        continue;
      }
      bool identical = false;
      if (hasLocalCopy(*file)) {
        const QString localPath = file->filePath;
        const QVariantMap stored = *info;
        identical = co_await isIdentical(*transfer, stored, localPath);
      }
      if (identical) {
        host->showSnackBar(QStringLiteral("\"%1\" 本地文件已存在，无需下载").arg(file->fileName));
        continue;
      }
      const QString name = file->fileName;
      const AudioTransfer::Progress progress = [this, alive, run, name](std::int64_t received, std::int64_t total) {
        if (const auto p = percentage(received, total); p && alive && _batch == run) {
          _batchStatus = QStringLiteral("正在下载 %1 %2%").arg(name, QString::number(*p));
          rebuild();
        }
      };
      co_await downloadAndRecord(*transfer, file, key, folderName, progress);
      ++succeeded;
    } catch (const std::exception& error) {
      qDebug().noquote() << QStringLiteral("批量下载失败: %1, 错误: %2").arg(file->fileName, errorText(error));
      ++failed;
    }
  }
  // One notification after the loop instead of one per file. It comes before the run check, so
  // files fetched by a batch that has been overtaken still show up.
  if (_audioProvider) _audioProvider->notifyListeners();
  // An overtaken run must leave without calling _endBatch, which would end the newer batch's
  // progress display.
  if (_batch != run) co_return;
  _endBatch();
  QString summary = QStringLiteral("批量下载完成：成功 %1 个").arg(succeeded);
  if (failed >= 1) summary += QStringLiteral("，失败 %1 个").arg(failed);
  const ConfirmRequest done = notice(QStringLiteral("批量下载"), summary);
  co_await host->confirm(done);
}

}  // namespace sonavi
