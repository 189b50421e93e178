// The player screen's audio when its copy is missing: asked for, downloaded
// with its progress and kept as the file's copy.
#include "screens/player/download/player_download.h"

#include <QDebug>
#include <exception>
#include <qcoro/qcorotimer.h>

#include "screens/library/oss_audio_transfer.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"

namespace sonavi {

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

PlayerDownload::PlayerDownload(ScreenState& screen, PlayerContext& context) : ScreenPart(screen), _context(context) {}

// The transfer given by setTransfer() is a plain pointer that this class does not delete, so its
// owner must keep it alive while a download may use it.
AudioTransfer& PlayerDownload::_audioTransfer() { return _transfer ? *_transfer : OssAudioTransfer::instance(); }

// The texts are taken by value because the coroutine is suspended while the dialog is open and
// needs its own copies. Without a dialog host it ends at once.
ScreenFlow<> PlayerDownload::_showMessage(QString title, QString message, QString confirmText) {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const ConfirmRequest request{title, message, confirmText, QString(), false};
  co_await host->confirm(request);
}

ScreenFlow<bool> PlayerDownload::fetchMissingFlow(QPointer<AudioProvider> provider) {
  StorageService& storage = StorageService::instance();
  // Only a file not yet marked is changed and saved, so asking again for a pending file does not
  // move its updatedAt.
  if (_context.file->storageType != StorageType::pending) {
    _context.file->storageType = StorageType::pending;
    _context.file->updatedAt = AppDateUtils::changeTime(_context.file->updatedAt);
    storage.addAudioFile(_context.file);
  }
  // A zero sleep hands control back to the event loop once before the flow goes on to a dialog.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!_context.file->objectKey) {
    // Loading is ended before the dialog opens, so the spinner does not run while the message
    // waits to be closed.
    emit loadingChanged(false, QString());
    const QString title = QStringLiteral("无法下载");
    const QString message = QStringLiteral("音频文件不存在且无云端备份，请重新上传");
    const QString ok = QStringLiteral("确定");
    co_await _showMessage(title, message, ok);
    co_return false;
  }
  DialogHost* host = dialogHost();
  const ConfirmRequest ask{QStringLiteral("下载音频"), QStringLiteral("音频文件不存在，是否立即下载？"),
                           QStringLiteral("下载"), QStringLiteral("取消"), false};
  std::optional<bool> confirmed;
  if (host) confirmed = co_await host->confirm(ask);
  // An empty optional, left when there is no dialog host, also differs from true, so nothing is
  // downloaded without a clear yes.
  if (confirmed != true) co_return false;
  // C++ does not allow co_await inside a catch block, so the error text is carried out of it and
  // the dialog is shown afterwards.
  std::optional<QString> failure;
  try {
    co_await _download(provider);
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (failure) {
    qDebug().noquote() << QStringLiteral("下载音频失败: ") + *failure;
    emit loadingChanged(false, QString());
    const QString title = QStringLiteral("下载失败");
    const QString message = QStringLiteral("下载音频失败，请检查网络后重试");
    const QString ok = QStringLiteral("确定");
    co_await _showMessage(title, message, ok);
    co_return false;
  }
  // The status text is emptied but loading stays true, as the file still has to be opened by the
  // caller.
  emit loadingChanged(true, QString());
  co_return true;
}

ScreenFlow<> PlayerDownload::_download(QPointer<AudioProvider> provider) {
  const auto alive = this->alive();
  StorageService& storage = StorageService::instance();
  const auto folder = storage.getFolder(_context.file->folderId);
  const QString folderName = folder ? folder->name : QStringLiteral("audio");
  emit loadingChanged(true, QStringLiteral("准备下载..."));
  const QString objectKey = _context.file->objectKey.value_or(QString());
  const QString fileName = _context.file->fileName;
  // Progress may come after the player closed.
  auto progress = [this, alive](std::int64_t received, std::int64_t total) {
    // alive is tested before anything touches this object, and a total of 0 or less would make the
    // division below fail or the percent senseless.
    if (!alive || total <= 0) return;
    // Integer division rounds down: 999 of 1000 bytes reads 99%, and 100% appears only when all
    // bytes are in.
    emit loadingChanged(true, QStringLiteral("下载中 %1%").arg(received * 100 / total));
  };
  // Holding the file itself keeps the download tied to it, even if the context moves to another
  // file meanwhile.
  const std::shared_ptr<AudioFile> file = _context.file;
  const QString fileId = file->id;
  // The copy belongs to the file whether or not the screen is still there.
  const auto record = [file, provider](const QString& path) {
    // The path and type are set before the file is saved, and listeners are told last, so they
    // find the finished record. Nothing here uses this object.
    file->filePath = path;
    file->storageType = StorageType::internal;
    file->updatedAt = AppDateUtils::changeTime(file->updatedAt);
    StorageService::instance().addAudioFile(file);
    if (provider) provider->notifyListeners();
  };
  QCoro::Task<QString> download = _audioTransfer().downloadAudio(objectKey, folderName, fileId, fileName, progress);
  // A failure leaves here as an exception, which fetchMissingFlow() turns into its dialog.
  co_await recordWhenDone(std::move(download), record);
}

}  // namespace sonavi
