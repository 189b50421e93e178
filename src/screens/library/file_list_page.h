#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>
#include <qcoro/qcorotask.h>

#include "models/audio_file.h"
#include "screens/library/audio_transfer.h"
#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/file_picker.h"
#include "providers/audio_provider.h"
#include "providers/folder_provider.h"
#include "widgets/shared/row_list_model.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

struct PlaybackState;

// The audio files of one folder: the rows, reorder mode, the audio and
// subtitle imports, deleting a file, and renaming or deleting the folder.
// Built with the folder's id; re-reads the store whenever the audio state
// holder notifies or the application returns to the foreground.
class FileListPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY rebuilt)
  // The window's context objects, bound by the view.
  Q_PROPERTY(QObject* folderProvider READ folderProviderObject WRITE setFolderProviderObject NOTIFY rebuilt)
  Q_PROPERTY(QObject* audioProvider READ audioProviderObject WRITE setAudioProviderObject NOTIFY rebuilt)
  Q_PROPERTY(QObject* lifecycle READ lifecycleObject WRITE setLifecycleObject NOTIFY rebuilt)

  Q_PROPERTY(QString title READ title NOTIFY rebuilt)
  Q_PROPERTY(bool isReordering READ isReordering NOTIFY rebuilt)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rebuilt)
  Q_PROPERTY(bool isImporting READ isImporting NOTIFY rebuilt)
  // The import's line under its spinner: "正在导入 {i}/{n}：{name} {p}%".
  Q_PROPERTY(QString importStatus READ importStatus NOTIFY rebuilt)
  Q_PROPERTY(bool isBatchRunning READ isBatchRunning NOTIFY rebuilt)
  Q_PROPERTY(QString batchProgressText READ batchProgressText NOTIFY rebuilt)
  Q_PROPERTY(QString batchStatus READ batchStatus NOTIFY rebuilt)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rebuilt)
  // The same rows as a model that changes by rows, for the list view.
  Q_PROPERTY(QObject* rowModel READ rowModel CONSTANT)
  Q_PROPERTY(bool offersTransfers READ offersTransfers NOTIFY rebuilt)

 public:
  static const QStringList& audioExtensions();
  static const QStringList& subtitleExtensions();

  explicit FileListPageState(QObject* parent = nullptr);

  QString folderId() const { return _folderId; }
  // Sets the folder and runs the local-file check once.
  void setFolderId(const QString& folderId);
  void setFolderProvider(FolderProvider* provider);
  void setAudioProvider(AudioProvider* provider);
  void setLifecycle(LifecycleSource* source);
  QObject* folderProviderObject() const;
  void setFolderProviderObject(QObject* provider);
  QObject* audioProviderObject() const;
  void setAudioProviderObject(QObject* provider);
  QObject* lifecycleObject() const { return _lifecycle; }
  void setLifecycleObject(QObject* source) { setLifecycle(qobject_cast<LifecycleSource*>(source)); }
  // Replaces the system's file picker (tests script the picked files).
  void setFilePicker(FilePicker* picker) { _picker = picker; }
  // The cloud transfers; without one (or logged out) no row offers them.
  // Built in the window, the page uses the service's (OssAudioTransfer).
  void setTransfer(AudioTransfer* transfer);
  void componentComplete() override;

  QString title() const;
  bool isReordering() const { return _isReordering; }
  bool isEmpty() const { return _rows.isEmpty(); }
  bool isImporting() const { return _isImporting; }
  QString importStatus() const { return _importStatus; }
  bool isBatchRunning() const { return _isBatchRunning; }
  QString batchProgressText() const;
  QString batchStatus() const { return _batchStatus; }
  // One map per file row: id, fileName, subtitle, subtitleIsProgress,
  // leading ("reorder", "play", "processed" or "plain"), isBusy, position
  // (milliseconds, -1 without a playback state), and the cloud buttons:
  // canUpload, uploadTooltip, canDownload, downloadTooltip.
  QVariantList rows() const { return _rows; }
  RowListModel* rowModel() const { return _rowModel; }
  // Logged in with a transfer service: the rows' cloud buttons and the batch actions.
  bool offersTransfers() const;

  Q_INVOKABLE void rebuild();

  Q_INVOKABLE void importAudio() { start(importAudioFlow()); }
  // The import spinner's cancel: the file being copied is dropped and no
  // further file is imported; what was imported stays.
  Q_INVOKABLE void cancelImport();
  Q_INVOKABLE void importSubtitle(const QString& fileId) { start(importSubtitleFlow(fileId)); }
  Q_INVOKABLE void confirmDelete(const QString& fileId) { start(confirmDeleteFlow(fileId)); }
  Q_INVOKABLE void openFile(const QString& fileId) { start(openPlayerFlow(fileId)); }
  Q_INVOKABLE void renameFolder() { start(renameFolderFlow()); }
  Q_INVOKABLE void deleteFolder() { start(deleteFolderFlow()); }
  // A long press on a row; ignored while the file transfers.
  Q_INVOKABLE void enterReorder(const QString& fileId);
  Q_INVOKABLE void leaveReorder();
  // A drop in reorder mode: `dropIndex` counts the moved row itself, as a
  // drag-to-reorder list reports it. The new order is saved at once.
  Q_INVOKABLE void moveFile(int oldIndex, int dropIndex);
  // The progress view's cancel: the running batch stops before its next file.
  Q_INVOKABLE void cancelBatch();
  Q_INVOKABLE void uploadFile(const QString& fileId) { start(uploadAudioFlow(fileId)); }
  Q_INVOKABLE void downloadFile(const QString& fileId) { start(downloadAudioFlow(fileId)); }
  Q_INVOKABLE void batchUpload() { start(batchUploadFlow()); }
  Q_INVOKABLE void batchDownload() { start(batchDownloadFlow()); }

  ScreenFlow<> importAudioFlow();
  ScreenFlow<> importSubtitleFlow(QString fileId);
  ScreenFlow<> confirmDeleteFlow(QString fileId);
  ScreenFlow<> openPlayerFlow(QString fileId);
  ScreenFlow<> renameFolderFlow();
  ScreenFlow<> deleteFolderFlow();
  // The cloud transfers (file_list_transfers.cpp).
  ScreenFlow<> uploadAudioFlow(QString fileId);
  ScreenFlow<> doUploadAudio(QString fileId);
  ScreenFlow<> downloadAudioFlow(QString fileId);
  ScreenFlow<> batchUploadFlow();
  ScreenFlow<> batchDownloadFlow();
  // Below 1024: "{n} B"; up to 1 048 575: KB with one decimal; above: MB.
  static QString formatFileSize(std::int64_t bytes);
  static constexpr std::int64_t kUploadLimit = 10'485'760;

  // Marks files whose local copy vanished as pending, and pending files whose
  // copy is back as internal. Returns whether anything changed.
  bool checkFilesExistence();

  // "{m}:{ss}", then "{n} 个句子" for a processed file with sentences, then
  // "听写 {k}/{n}" once k of its sentences were dictated on this device, then
  // "播放至 {mm}:{ss}" with a playback state; joined with " · ".
  static QString formatSubtitle(const AudioFile& file, int sentenceCount, const PlaybackState* state,
                                int dictatedCount = 0);
  static bool hasLocalCopy(const AudioFile& file);

 signals:
  void rebuilt();

 private:
  FilePicker& _filePicker();
  std::shared_ptr<PlaybackState> _rowState(const AudioFile& file) const;
  // What a row shows of its file's sentences, read at the last rebuild.
  struct SentenceFigures {
    int sentences = 0;
    int dictated = 0;
  };
  QVariantMap _row(const AudioFile& file, const SentenceFigures& figures) const;
  // The fields of a row that follow the playback state and the row's work.
  QVariantMap _playbackFields(const AudioFile& file, const SentenceFigures& figures) const;
  // A saved position changes the play marks and "played to" texts only:
  // the rows change in place, from what the last rebuild read.
  void _onPlaybackSaved(const QString& folderId);
  std::shared_ptr<AudioFile> _file(const QString& fileId) const;
  QVariantMap _cloudButtons(const AudioFile& file) const;
  // One batch transfer; cancelling marks its own run, so a batch cancelled
  // while its current file still transfers stays cancelled when another begins.
  struct BatchRun {
    bool cancelled = false;
  };
  std::shared_ptr<BatchRun> _beginBatch(int total);
  void _endBatch();
  void _setProgress(const QString& fileId, const QString& text);
  void _endTransfer(const QString& fileId);
  QString _folderNameForDownload() const;

  QString _folderId;
  QPointer<FolderProvider> _folderProvider;
  QPointer<AudioProvider> _audioProvider;
  QPointer<LifecycleSource> _lifecycle;
  FilePicker* _picker = nullptr;
  AudioTransfer* _transfer = nullptr;
  std::unique_ptr<FilePicker> _ownPicker;

  bool _isReordering = false;
  bool _isImporting = false;
  QString _importStatus;
  std::shared_ptr<std::atomic<bool>> _importCancel;
  QSet<QString> _busyFileIds;
  QHash<QString, QString> _progressTexts;
  bool _isBatchRunning = false;
  std::shared_ptr<BatchRun> _batch;
  int _batchIndex = 0;
  int _batchTotal = 0;
  QString _batchStatus;
  QVariantList _rows;
  // The files of the rows in row order and their sentence figures.
  std::vector<std::shared_ptr<AudioFile>> _rowFiles;
  std::vector<SentenceFigures> _rowFigures;
  RowListModel* _rowModel;
};

}  // namespace sonavi
