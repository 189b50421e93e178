#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/audio_file.h"
#include "models/sync_models.h"
#include "screens/library/audio_transfer.h"
#include "providers/audio_provider.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

struct AppSettings;

// The sync tab: the login invitation when logged out; otherwise the status,
// the records waiting to be pushed, the incremental and the full sync with
// the upload offer before a run and the download offer after it, the
// progress of a run, its outcome, and the debug figures. Every text the view
// shows is composed here.
class SyncPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* audioProvider READ audioProviderObject WRITE setAudioProviderObject NOTIFY changed)
  Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
  Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY changed)
  Q_PROPERTY(QString emailText READ emailText NOTIFY changed)
  Q_PROPERTY(bool hasPending READ hasPending NOTIFY changed)
  Q_PROPERTY(QVariantList pendingRows READ pendingRows NOTIFY changed)
  Q_PROPERTY(bool isTransferring READ isTransferring NOTIFY changed)
  Q_PROPERTY(QString transferStatus READ transferStatus NOTIFY changed)
  Q_PROPERTY(QString transferFileName READ transferFileName NOTIFY changed)
  Q_PROPERTY(double transferValue READ transferValue NOTIFY changed)
  Q_PROPERTY(QString transferCountText READ transferCountText NOTIFY changed)
  Q_PROPERTY(bool showProgressCard READ showProgressCard NOTIFY changed)
  Q_PROPERTY(QString progressTitle READ progressTitle NOTIFY changed)
  Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
  Q_PROPERTY(QString progressCountText READ progressCountText NOTIFY changed)
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
  Q_PROPERTY(bool resultSuccess READ resultSuccess NOTIFY changed)
  Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY changed)
  Q_PROPERTY(QString resultSummary READ resultSummary NOTIFY changed)
  Q_PROPERTY(QStringList resultLines READ resultLines NOTIFY changed)
  Q_PROPERTY(QString refusedTitle READ refusedTitle NOTIFY changed)
  Q_PROPERTY(QStringList refusedLines READ refusedLines NOTIFY changed)
  Q_PROPERTY(QString damageNotice READ damageNotice NOTIFY changed)
  Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
  Q_PROPERTY(QString syncButtonText READ syncButtonText NOTIFY changed)
  Q_PROPERTY(bool showDebug READ showDebug NOTIFY changed)
  Q_PROPERTY(QStringList debugLines READ debugLines NOTIFY changed)

 public:
  // The progress card repaints at most this often during a run.
  static constexpr int kProgressRepaintMs = 200;
  static constexpr int kPreSyncListed = 5;
  static constexpr int kDownloadListed = 10;
  static constexpr int kRefusedListed = 5;

  explicit SyncPageState(QObject* parent = nullptr);
  ~SyncPageState() override;

  QObject* audioProviderObject() const { return _audioProvider; }
  void setAudioProviderObject(QObject* provider);
  void setAudioProvider(AudioProvider* provider) { setAudioProviderObject(provider); }
  // The audio object transfers; built in the window, the screen uses the service's.
  void setTransfer(AudioTransfer* transfer) { _transfer = transfer; }
  void componentComplete() override;

  bool isLoggedIn() const;
  // "最后同步时间：" and the latest watermark in local time, or "从未同步".
  QString lastSyncText() const;
  QString emailText() const;
  bool hasPending() const;
  // One map per table with records to push, in table order: label, badge.
  QVariantList pendingRows() const;
  const std::vector<std::pair<QString, std::int64_t>>& pendingCounts() const { return _pendingCounts; }

  bool isTransferring() const { return _isTransferring; }
  QString transferStatus() const { return _transferStatus; }
  QString transferFileName() const { return _transferFileName; }
  double transferValue() const;
  QString transferCountText() const;

  // The progress card shows the last progress it repainted for.
  bool showProgressCard() const { return _isSyncing && _shownProgress.has_value(); }
  std::optional<SyncProgress> shownProgress() const { return _shownProgress; }
  QString progressTitle() const;
  double progressValue() const;
  QString progressCountText() const;

  bool hasResult() const { return _result.has_value(); }
  const std::optional<SyncResult>& result() const { return _result; }
  bool resultSuccess() const { return _result && _result->success; }
  QString resultTitle() const;
  QString resultSummary() const;
  QStringList resultLines() const;
  // "N 条记录无法同步" when the service refused records in the last run, else empty.
  QString refusedTitle() const { return _result ? refusedTitleFor(*_result) : QString(); }
  // One line per refused record, at most kRefusedListed, then "等 N 条".
  QStringList refusedLines() const { return _result ? refusedLinesFor(*_result) : QStringList(); }
  // Said while damage found at a start waits for the full run it caused.
  QString damageNotice() const;
  bool hasError() const { return _error.has_value(); }
  QString errorText() const { return _error.value_or(QString()); }

  bool isSyncing() const { return _isSyncing; }
  // A run or a transfer batch is under way (here or from an earlier screen):
  // both start buttons are inert.
  bool isBusy() const;
  QString syncButtonText() const;
  bool showDebug() const { return _showDebug; }
  // Counted when the card is turned on and again whenever the pending
  // counts are reloaded (after a login, a run or a download batch).
  QStringList debugLines() const { return _debugLines; }

  Q_INVOKABLE void startSync() { start(startSyncFlow()); }
  Q_INVOKABLE void startFullSync() { start(startFullSyncFlow()); }
  Q_INVOKABLE void showLoginPrompt();
  // The title's double click.
  Q_INVOKABLE void toggleDebug();

  void loadPendingCounts();
  ScreenFlow<> startSyncFlow();
  ScreenFlow<> startFullSyncFlow();
  // The run's progress handler: keeps the event, repaints at most every
  // kProgressRepaintMs, and repaints for the last kept event when the
  // interval has passed.
  void onSyncProgress(const SyncProgress& progress);

  // Audio files of the user's own that the service does not hold yet.
  static std::vector<std::shared_ptr<AudioFile>> getPendingUploadFiles();
  // Audio files pulled from the service whose bytes are not here yet.
  static std::vector<std::shared_ptr<AudioFile>> getPendingDownloadFiles();
  // The pre-sync dialog's answer: "cancel", "skip", "upload_and_sync", or empty when dismissed.
  ScreenFlow<QString> showPreSyncDialog(std::vector<std::shared_ptr<AudioFile>> files);
  ScreenFlow<> uploadAndProcessFiles(std::vector<std::shared_ptr<AudioFile>> files);
  ScreenFlow<> checkAndPromptDownloadPendingFiles();
  ScreenFlow<bool> showDownloadPromptDialog(std::vector<std::shared_ptr<AudioFile>> files);
  ScreenFlow<> batchDownloadFiles(std::vector<std::shared_ptr<AudioFile>> files);
  static QStringList getDebugStats();

  // The texts of this screen.
  static QString tableLabel(const QString& table);
  static QString phaseLabel(const QString& phase);
  static QString lastSyncTime(const AppSettings& settings);
  // "共同步 {n} 条记录" for a successful run that moved records; empty otherwise.
  static QString summaryFor(const SyncResult& result);
  // One line per count above 0, in the result's order: "上传 目录: 3 条".
  static QStringList countLinesFor(const SyncResult& result);
  static QString refusedTitleFor(const SyncResult& result);
  // "句子 “s1”：文本超过 16 KiB 的上限".
  static QStringList refusedLinesFor(const SyncResult& result);
  static QVariantMap preSyncDialogArguments(const std::vector<std::shared_ptr<AudioFile>>& files);
  static QVariantMap downloadPromptArguments(const std::vector<std::shared_ptr<AudioFile>>& files);

 signals:
  void changed();

 private:
  void _onPageClosed(const QString& component, const QVariant& result);
  void _repaintProgress();
  void _beginTransfer(int total, const QString& status);
  void _endTransfer();
  AudioTransfer& _audioTransfer();

  QPointer<AudioProvider> _audioProvider;
  AudioTransfer* _transfer = nullptr;

  bool _isSyncing = false;
  std::optional<SyncProgress> _progress;
  std::optional<SyncProgress> _shownProgress;
  QElapsedTimer _lastProgressRepaint;
  QTimer _progressTimer;
  std::optional<QString> _error;
  std::optional<SyncResult> _result;
  std::vector<std::pair<QString, std::int64_t>> _pendingCounts;
  bool _showDebug = false;
  QStringList _debugLines;

  bool _isTransferring = false;
  QString _transferStatus;
  QString _transferFileName;
  int _transferIndex = 0;
  int _transferTotal = 0;
};

}  // namespace sonavi
