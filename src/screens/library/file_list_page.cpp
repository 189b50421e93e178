/*
 * Lists the audio files of one folder and runs what can be done with them: importing, playing,
 * reordering and deleting, as well as renaming or deleting the folder itself. Rebuild reads the
 * files and their sentence counts into three lists that share one index; a saved playback position
 * then refreshes the rows from those lists without reading the store. The flows are coroutines
 * that suspend at pickers and dialogs, so other code can run between their steps. An import shares
 * a flag with its job, which is how a cancel reaches it.
 */
#include "screens/library/file_list_page.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <stdexcept>

#include "widgets/shared/system_file_picker.h"
#include "models/playback_state.h"
#include "providers/audio_provider.h"
#include "screens/library/audio_import_job.h"
#include "screens/library/oss_audio_transfer.h"
#include "providers/folder_provider.h"
#include "services/audio/audio_duration_probe.h"
#include "services/audio/audio_import.h"
#include "services/storage/storage_service.h"
#include "services/storage/dictation_records.h"
#include "services/subtitles/subtitle_import.h"
#include "services/subtitles/subtitle_parser.h"
#include "utils/date_utils.h"
#include "utils/error_utils.h"
#include "screens/library/folder_name_dialog.h"
#include "widgets/shared/subtitle_import_flow.h"
#include "widgets/frame/design_system/feedback/confirm_dialog.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

namespace {

QString twoDigits(std::int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

const QStringList& FileListPageState::audioExtensions() {
  static const QStringList extensions = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"),
                                         QStringLiteral("aac")};
  return extensions;
}

const QStringList& FileListPageState::subtitleExtensions() { return SubtitleImportFlow::extensions(); }

FileListPageState::FileListPageState(QObject* parent) : ScreenState(parent), _rowModel(new RowListModel(this)) {}

void FileListPageState::setFolderId(const QString& folderId) {
  if (_folderId == folderId) return;
  _folderId = folderId;
  // The check comes before the rebuild, so the rows are made from records whose storage type
  // already matches the disk. Setting the same id again returns above and checks nothing.
  if (StorageService::instance().isInitialized()) checkFilesExistence();
  rebuild();
}

void FileListPageState::setFolderProvider(FolderProvider* provider) { _folderProvider = provider; }

void FileListPageState::setTransfer(AudioTransfer* transfer) {
  _transfer = transfer;
  rebuild();
}

void FileListPageState::componentComplete() {
  ScreenState::componentComplete();
  // Falls back to the shared transfer once the QML bindings have been set, so one given before
  // completion is kept. Going through setTransfer also rebuilds the rows.
  if (!_transfer) setTransfer(&OssAudioTransfer::instance());
}

bool FileListPageState::offersTransfers() const {
  if (!_transfer || !StorageService::instance().isInitialized()) return false;
  const auto settings = StorageService::instance().getSettings();
  return settings && settings->isLoggedIn();
}

void FileListPageState::setAudioProvider(AudioProvider* provider) {
  const bool same = _audioProvider == provider;
  watch(_audioProvider, provider, &FileListPageState::rebuild);
  if (!same && provider) {
    connect(provider, &AudioProvider::playbackStateChanged, this, &FileListPageState::_onPlaybackSaved);
  }
}

void FileListPageState::setLifecycle(LifecycleSource* source) {
  watchLifecycle(_lifecycle, source, [this] { rebuild(); });
}

QObject* FileListPageState::folderProviderObject() const { return _folderProvider; }
void FileListPageState::setFolderProviderObject(QObject* provider) {
  setFolderProvider(qobject_cast<FolderProvider*>(provider));
}
QObject* FileListPageState::audioProviderObject() const { return _audioProvider; }
void FileListPageState::setAudioProviderObject(QObject* provider) {
  setAudioProvider(qobject_cast<AudioProvider*>(provider));
}

FilePicker& FileListPageState::_filePicker() {
  if (_picker) return *_picker;
  if (!_ownPicker) _ownPicker = makeWindowFilePicker(*dialogHost());
  return *_ownPicker;
}

QString FileListPageState::title() const {
  if (_isReordering) return QStringLiteral("编辑顺序");
  QString groupName = QStringLiteral("默认分组");
  StorageService& storage = StorageService::instance();
  if (storage.isInitialized()) {
    if (const auto group = storage.getGroup(storage.currentGroupId())) groupName = group->name;
  }
  return QStringLiteral("音频文件 · ") + groupName;
}

QString FileListPageState::batchProgressText() const {
  return QStringLiteral("正在处理 %1 / %2").arg(_batchIndex).arg(_batchTotal);
}

// Asks the disk, not the storage type, which may be out of date. With isFile, a directory at that
// path counts as no copy.
bool FileListPageState::hasLocalCopy(const AudioFile& file) {
  return !file.filePath.isEmpty() && QFileInfo(file.filePath).isFile();
}

// Gives a record just when it belongs to the folder on show and is not deleted, so the flows treat
// an id left over from another folder like a missing file.
std::shared_ptr<AudioFile> FileListPageState::_file(const QString& fileId) const {
  auto file = StorageService::instance().getAudioFile(fileId);
  if (!file || file->isDeleted || file->folderId != _folderId) return nullptr;
  return file;
}

// The most recent playback overall is tried first, then this folder's own; either has to name this
// file. Null means the row has no play mark and no position.
std::shared_ptr<PlaybackState> FileListPageState::_rowState(const AudioFile& file) const {
  if (!_audioProvider) return nullptr;
  if (auto recent = _audioProvider->getMostRecentPlaybackStateCached(); recent && recent->audioFileId == file.id) {
    return recent;
  }
  if (auto state = _audioProvider->getPlaybackStateCached(_folderId); state && state->audioFileId == file.id) {
    return state;
  }
  return nullptr;
}

// Duration is in seconds, a position in milliseconds. A file of 125 s with a position of 65000 ms
// gives 2:05 and 01:05: 65000 / 60000 is 1, and the remainder 5000 / 1000 is 5. Minutes do not
// wrap at 60, so 3900 s reads 65:00. Parts without a figure are left out rather than shown as
// zero.
QString FileListPageState::formatSubtitle(const AudioFile& file, int sentenceCount, const PlaybackState* state,
                                          int dictatedCount) {
  QStringList parts;
  parts << QString::number(file.duration / 60) + QStringLiteral(":") + twoDigits(file.duration % 60);
  if (file.isProcessed && sentenceCount > 0) parts << QStringLiteral("%1 个句子").arg(sentenceCount);
  if (sentenceCount > 0 && dictatedCount > 0) {
    // The count is capped at the number of sentences, so 12 scored of 10 sentences would read
    // 10/10.
    parts << QStringLiteral("听写 %1/%2").arg(std::min(dictatedCount, sentenceCount)).arg(sentenceCount);
  }
  if (state) {
    parts << QStringLiteral("播放至 ") + twoDigits(state->position / 60000) + QStringLiteral(":") +
                 twoDigits((state->position % 60000) / 1000);
  }
  return parts.join(QStringLiteral(" · "));
}

// Kept apart from _row so that _onPlaybackSaved can make these fields again and leave the cloud
// buttons alone. A progress text takes the subtitle's place while the file is busy and the text is
// not empty. The leading mark goes by rank: reordering, then playback, then processed. A position
// of -1 means no playback state, as 0 is a real position.
QVariantMap FileListPageState::_playbackFields(const AudioFile& file, const SentenceFigures& figures) const {
  const auto state = _rowState(file);
  const bool busy = _busyFileIds.contains(file.id);
  const QString progress = _progressTexts.value(file.id);
  QString leading = QStringLiteral("plain");
  if (_isReordering) leading = QStringLiteral("reorder");
  else if (state) leading = QStringLiteral("play");
  else if (file.isProcessed) leading = QStringLiteral("processed");
  return {
      {QStringLiteral("subtitle"), busy && !progress.isEmpty()
                                       ? progress
                                       : formatSubtitle(file, figures.sentences, state.get(), figures.dictated)},
      {QStringLiteral("subtitleIsProgress"), busy && !progress.isEmpty()},
      {QStringLiteral("leading"), leading},
      {QStringLiteral("isBusy"), busy},
      {QStringLiteral("position"), QVariant::fromValue<qint64>(state ? state->position : -1)},
  };
}

QVariantMap FileListPageState::_row(const AudioFile& file, const SentenceFigures& figures) const {
  QVariantMap row = _cloudButtons(file);
  row.insert(QStringLiteral("id"), file.id);
  row.insert(QStringLiteral("fileName"), file.fileName);
  row.insert(_playbackFields(file, figures));
  return row;
}

// _rows, _rowFiles and _rowFigures grow together and must keep the same length and order, as
// _onPlaybackSaved walks them by one index. With no store or no folder the list comes out empty,
// and rebuilt is still emitted.
void FileListPageState::rebuild() {
  _rows.clear();
  _rowFiles.clear();
  _rowFigures.clear();
  StorageService& storage = StorageService::instance();
  if (storage.isInitialized() && !_folderId.isEmpty()) {
    for (const auto& file : storage.getAudioFilesByFolder(_folderId)) {
      // The sentence ids come from the store's index by file: no sentence is read.
      const std::vector<QString> sentenceIds = storage.getSentenceIdsByAudio(file->id);
      const SentenceFigures figures{static_cast<int>(sentenceIds.size()), storage.dictation().countScored(sentenceIds)};
      _rows.append(_row(*file, figures));
      _rowFiles.push_back(file);
      _rowFigures.push_back(figures);
    }
  }
  _rowModel->setRows(_rows);
  emit rebuilt();
}

void FileListPageState::_onPlaybackSaved(const QString&) {
  // The most recent state may have moved to another folder: every row may
  // lose or gain its play mark, so each is compared, none read again.
  bool any = false;
  // The new fields replace equal keys and the rest of the row stays; the sentence figures are
  // those of the last rebuild. A row that comes out the same is skipped, and if none differs the
  // model is not touched.
  for (std::size_t i = 0; i < _rowFiles.size(); ++i) {
    QVariant& shown = _rows[static_cast<qsizetype>(i)];
    QVariantMap row = shown.toMap();
    row.insert(_playbackFields(*_rowFiles[i], _rowFigures[i]));
    if (shown.toMap() == row) continue;
    shown = row;
    any = true;
  }
  if (any) _rowModel->setRows(_rows);
}

// Brings the stored type in line with the disk. A file that vanished becomes pending; a pending
// one that is back becomes internal if it has an object key, else external. The answer tells
// whether a record was written.
bool FileListPageState::checkFilesExistence() {
  StorageService& storage = StorageService::instance();
  bool changed = false;
  for (const auto& file : storage.getAudioFilesByFolder(_folderId)) {
    const bool exists = hasLocalCopy(*file);
    if (exists && file->storageType == StorageType::pending) {
      // Back where it was: backed up only when the service holds an object for it.
      const bool uploaded = file->objectKey && !file->objectKey->isEmpty();
      file->storageType = uploaded ? StorageType::internal : StorageType::external;
    } else if (!exists && file->storageType != StorageType::pending) {
      file->storageType = StorageType::pending;
    } else {
      continue;
    }
    storage.addAudioFile(file);  // updatedAt stays as it was
    changed = true;
  }
  if (changed && _audioProvider) _audioProvider->notifyListeners();
  return changed;
}

void FileListPageState::enterReorder(const QString& fileId) {
  if (_isReordering || _busyFileIds.contains(fileId)) return;
  _isReordering = true;
  rebuild();
}

void FileListPageState::leaveReorder() {
  if (!_isReordering) return;
  _isReordering = false;
  rebuild();
}

// Passes the indices on unchanged and makes no rows itself: the new order shows when the audio
// provider reports its change.
void FileListPageState::moveFile(int oldIndex, int dropIndex) {
  if (!_isReordering || !_audioProvider) return;
  try {
    _audioProvider->reorderAudioFiles(_folderId, oldIndex, dropIndex);
  } catch (const std::exception& error) {
    qDebug().noquote() << "FileListPage.moveFile:" << error.what();
  }
}

void FileListPageState::cancelBatch() {
  if (!_isBatchRunning) return;
  // The run is told through its own object. Lowering _isBatchRunning just frees the screen; work
  // already in progress has to look at cancelled itself.
  if (_batch) _batch->cancelled = true;
  _isBatchRunning = false;
  rebuild();
}

// Each batch gets a new BatchRun, shared between the page and the caller. A cancel mark set on an
// earlier one therefore does not carry over.
std::shared_ptr<FileListPageState::BatchRun> FileListPageState::_beginBatch(int total) {
  _batch = std::make_shared<BatchRun>();
  _isBatchRunning = true;
  _batchIndex = 0;
  _batchTotal = total;
  rebuild();
  return _batch;
}

void FileListPageState::_endBatch() {
  _batch.reset();
  _isBatchRunning = false;
  _batchStatus.clear();
  rebuild();
}

// Has the job copy and record the picked files, then reports in a fixed order: the count of
// imported files, the list of failures, and the upload offer, which also follows a cancelled
// import if at least one file got in before.
ScreenFlow<> FileListPageState::importAudioFlow() {
  DialogHost* host = dialogHost();
  if (!host || !_audioProvider || _isImporting) co_return;
  const auto alive = this->alive();
  StorageService& storage = StorageService::instance();
  const FilePickRequest request{QStringLiteral("选择音频文件"), QStringLiteral("音频文件"), audioExtensions(), true};
  const QStringList picked = co_await _filePicker().pickFiles(request);
  if (picked.isEmpty()) co_return;
  AudioImportOutcome outcome;
  try {
    const auto folder = storage.getFolder(_folderId);
    const QString folderName = folder ? folder->name : QStringLiteral("audio");
    const QString targetFolder = importTargetFolder(storage.dataDirectory(), folderName);
    if (!QDir().mkpath(targetFolder)) throw std::runtime_error("无法创建目录 " + targetFolder.toStdString());
    // The files go on being imported if the page closes meanwhile: they
    // belong to the folder, not to the page.
    const QString folderId = _folderId;
    // Held as a QPointer, as the job may still be running when the provider is destroyed. The
    // record function then throws instead of using it.
    const QPointer<AudioProvider> provider = _audioProvider;
    const AudioImportJob::Record record = [provider, folderId](std::int64_t duration, QString name, QString copy) {
      if (!provider) throw std::runtime_error("the window is closing");
      return provider->addAudioFile(duration, name, copy, folderId)->id;
    };
    const AudioImportJob::Progress progress = [this, alive](const AudioImportProgress& p) {
      if (!alive) return;
      // All four values go in through one arg call, so a file name with %1 in it is not taken for
      // a marker. The last % has no digit after it and stays as the percent sign.
      _importStatus = QStringLiteral("正在导入 %1/%2：%3 %4%")
                          .arg(QString::number(p.index), QString::number(p.total), p.fileName, QString::number(p.percent));
      emit rebuilt();
    };
    // A new flag for each import, so an earlier cancel cannot stop this one. It is atomic because
    // the copying runs on a worker thread.
    _importCancel = std::make_shared<std::atomic<bool>>(false);
    _isImporting = true;
    _importStatus.clear();
    rebuild();
    outcome = co_await AudioImportJob::run(picked, targetFolder, record, progress, _importCancel);
  } catch (const std::exception& error) {
    qDebug().noquote() << "FileListPage.importAudio:" << error.what();
    _isImporting = false;
    rebuild();
    const ConfirmRequest failed{QStringLiteral("导入失败"), QStringLiteral("导入失败: ") + friendlyError(error),
                                QStringLiteral("确定"), QString(), false};
    // C++ does not allow co_await inside a catch handler, so the message runs as a flow of its
    // own. The lambda takes host and request as parameters, which the coroutine copies into its
    // frame; captures would die with the temporary lambda.
    start([](DialogHost* host, ConfirmRequest request) -> QCoro::Task<> { co_await host->confirm(request); }(host, failed));
    co_return;
  }
  _isImporting = false;
  _importStatus.clear();
  rebuild();
  const auto count = outcome.importedIds.size();
  if (outcome.cancelled) {
    host->showSnackBar(QStringLiteral("已取消导入，成功导入 %1 个音频文件").arg(count));
  } else if (count >= 1) {
    host->showSnackBar(QStringLiteral("成功导入 %1 个音频文件").arg(count));
  }
  if (!outcome.failures.isEmpty()) {
    const ConfirmRequest failed{QStringLiteral("导入失败"),
                                QStringLiteral("以下文件未能导入：\n") + outcome.failures.join(QStringLiteral("\n")),
                                QStringLiteral("确定"), QString(), false};
    co_await host->confirm(failed);
  }
  if (count >= 1 && offersTransfers()) {
    const ConfirmRequest offer{QStringLiteral("立即上传"),
                               QStringLiteral("是否将导入的 %1 个音频文件上传到云端？").arg(count),
                               QStringLiteral("立即上传"), QStringLiteral("稍后"), false};
    const auto confirmed = co_await host->confirm(offer);
    if (confirmed != true) co_return;
    for (const QString& id : outcome.importedIds) co_await doUploadAudio(id);  // reports its own failures
  }
}

// Asks the job to stop and changes nothing on screen; importAudioFlow clears the state once the
// job has returned, and files already imported are kept.
void FileListPageState::cancelImport() {
  if (_isImporting && _importCancel) _importCancel->store(true);
}

ScreenFlow<> FileListPageState::importSubtitleFlow(QString fileId) {
  const std::function<void()> stored = [this] { rebuild(); };
  co_await SubtitleImportFlow::run(*this, _filePicker(), fileId, stored, QStringLiteral("FileListPage"));
}

ScreenFlow<> FileListPageState::confirmDeleteFlow(QString fileId) {
  DialogHost* host = dialogHost();
  const auto file = _file(fileId);
  if (!host || !file) co_return;
  const ConfirmRequest ask{QStringLiteral("删除音频"),
                           QStringLiteral("确定要删除 \"%1\" 吗？\n删除后关联的句子数据也会被删除。").arg(file->fileName),
                           QStringLiteral("删除"), QStringLiteral("取消"), true};
  const auto confirmed = co_await host->confirm(ask);
  if (confirmed != true || !_audioProvider) co_return;
  StorageService& storage = StorageService::instance();
  try {
    // Sentences go before the file. If a deletion throws, the handler ends the flow and the notice
    // that the file is deleted is not shown.
    for (const auto& sentence : storage.getSentencesByAudio(file->id)) storage.deleteSentence(sentence->id);
    _audioProvider->deleteAudioFile(file->id);
  } catch (const std::exception& error) {
    qDebug().noquote() << "FileListPage.confirmDelete:" << error.what();
    co_return;
  }
  const ConfirmRequest done{QStringLiteral("删除音频"), QStringLiteral("已删除"), QStringLiteral("确定"), QString(), false};
  co_await host->confirm(done);
}

// Plays a file that is on disk and offers a download otherwise. Without a playback state no
// initialPosition is passed, so the start is left to the player page. While reordering, or for a
// busy file, nothing opens.
ScreenFlow<> FileListPageState::openPlayerFlow(QString fileId) {
  const auto file = _file(fileId);
  if (!file || _isReordering || _busyFileIds.contains(fileId)) co_return;
  if (hasLocalCopy(*file)) {
    const auto state = _rowState(*file);
    QVariantMap properties = {{QStringLiteral("audioFileId"), file->id}};
    if (state) properties.insert(QStringLiteral("initialPosition"), QVariant::fromValue<qint64>(state->position));
    if (DesktopScaffoldState* desk = scaffold()) desk->pushRoute(PageSpec{QStringLiteral("PlayerPage"), properties});
    co_return;
  }
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const ConfirmRequest ask{QStringLiteral("无法播放"), QStringLiteral("音频文件尚未下载，是否立即下载？"),
                           QStringLiteral("下载"), QStringLiteral("取消"), false};
  const auto confirmed = co_await host->confirm(ask);
  if (confirmed != true) co_return;
  co_await downloadAudioFlow(fileId);
}

ScreenFlow<> FileListPageState::renameFolderFlow() {
  DialogHost* host = dialogHost();
  const auto folder = StorageService::instance().getFolder(_folderId);
  if (!host || !folder || folder->isDeleted || !_folderProvider) co_return;
  const QString dialog = QStringLiteral("FolderNameDialog");
  const QVariantMap arguments = folderNameDialogArguments(QStringLiteral("目录改名"), QStringLiteral("输入新名称"),
                                                          folder->name, QStringLiteral("确定"));
  const QVariant answer = co_await host->showDialog(dialog, arguments);
  // The provider may have gone while the dialog was open, so it is tested again before use.
  if (!_folderProvider) co_return;
  const QString name = answer.isValid() ? answer.toString() : QString();
  if (name.isEmpty()) co_return;
  try {
    _folderProvider->renameFolder(_folderId, name);
  } catch (const std::exception& error) {
    qDebug().noquote() << "FileListPage.renameFolder:" << error.what();
  }
}

ScreenFlow<> FileListPageState::deleteFolderFlow() {
  DialogHost* host = dialogHost();
  StorageService& storage = StorageService::instance();
  const auto folder = storage.getFolder(_folderId);
  if (!host || !folder || folder->isDeleted || !_folderProvider) co_return;
  const auto count = storage.getAudioFilesByFolder(_folderId).size();
  const ConfirmRequest ask{
      QStringLiteral("目录删除"),
      QStringLiteral("确定要删除「%1」吗？该目录下的 %2 个音频文件将一并删除。").arg(folder->name, QString::number(count)),
      QStringLiteral("删除"), QStringLiteral("取消"), true};
  const auto confirmed = co_await host->confirm(ask);
  // Without a clear yes the flow ends here, so the folder is kept and the page stays open.
  if (confirmed != true || !_folderProvider) co_return;
  try {
    _folderProvider->deleteFolderWithContents(_folderId);
  } catch (const std::exception& error) {
    qDebug().noquote() << "FileListPage.deleteFolder:" << error.what();
  }
  if (DesktopScaffoldState* desk = scaffold()) desk->maybePop();
}

}  // namespace sonavi
