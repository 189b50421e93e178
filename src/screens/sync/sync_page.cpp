/*
 * Turns the state of synchronization into texts, rows and fractions for the view. Getters derive
 * their values on demand from the pending counts, the shown progress, the last result and the
 * shared services, and the changed signal tells the view to reread them. Pending counts are loaded
 * at construction and again after a successful login. Progress events are kept as they arrive but
 * shown at a limited rate, so a fast run does not repaint for each record.
 */
#include "screens/sync/sync_page.h"

#include <QDebug>
#include <QHash>
#include <algorithm>

#include "models/app_settings.h"
#include "screens/library/oss_audio_transfer.h"
#include "screens/sync/sync_run_flag.h"
#include "services/cloud/auth_service.h"
#include "services/storage/storage_service.h"
#include "services/sync/sync_service.h"
#include "utils/json_fields.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

SyncPageState::SyncPageState(QObject* parent) : ScreenState(parent) {
  // Single shot, because onSyncProgress() starts it again whenever another repaint has to wait.
  _progressTimer.setSingleShot(true);
  // A coarse timer may fire up to 5 % early, inside the interval.
  _progressTimer.setTimerType(Qt::PreciseTimer);
  connect(&_progressTimer, &QTimer::timeout, this, &SyncPageState::_repaintProgress);
  // isBusy() also reads this shared flag, so a run started elsewhere must make the view reread the
  // button text.
  connect(&SyncRunFlag::instance(), &SyncRunFlag::changed, this, &SyncPageState::changed);
  loadPendingCounts();
}

SyncPageState::~SyncPageState() = default;

void SyncPageState::componentComplete() {
  ScreenState::componentComplete();
  // Fills in the default only when no transfer is set, so one supplied earlier is kept.
  if (!_transfer) _transfer = &OssAudioTransfer::instance();
}

void SyncPageState::setAudioProviderObject(QObject* provider) {
  auto* audio = qobject_cast<AudioProvider*>(provider);
  if (_audioProvider == audio) return;
  _audioProvider = audio;
  emit changed();
}

AudioTransfer& SyncPageState::_audioTransfer() {
  // The same default is set on first use, for a state whose componentComplete() has not run.
  if (!_transfer) _transfer = &OssAudioTransfer::instance();
  return *_transfer;
}

bool SyncPageState::isLoggedIn() const { return AuthService::instance().isLoggedIn(); }

void SyncPageState::loadPendingCounts() {
  // While logged out the counts are left as they are and nothing is emitted; _onPageClosed() calls
  // this again after login.
  if (!isLoggedIn()) return;
  _pendingCounts = SyncService::instance().getPendingSyncCounts();
  // Debug lines are read again only while they are shown; toggleDebug() reads them when the panel
  // opens.
  if (_showDebug) _debugLines = getDebugStats();
  emit changed();
}

// ---- texts ----------------------------------------------------------------

QString SyncPageState::tableLabel(const QString& table) {
  static const QHash<QString, QString> labels = {
      {QStringLiteral("folders"), QStringLiteral("目录")},
      {QStringLiteral("audio_files"), QStringLiteral("音频文件")},
      {QStringLiteral("groups"), QStringLiteral("复习分组")},
      {QStringLiteral("sentences"), QStringLiteral("句子")},
      {QStringLiteral("words"), QStringLiteral("单词")},
      {QStringLiteral("sentence_words"), QStringLiteral("句子单词关联")},
      {QStringLiteral("review_histories"), QStringLiteral("复习记录")},
  };
  // A table without an entry is shown under its own name, so an unknown one still gets a readable
  // row.
  return labels.value(table, table);
}

QString SyncPageState::phaseLabel(const QString& phase) {
  if (phase == QStringLiteral("push")) return QStringLiteral("上传");
  if (phase == QStringLiteral("pull")) return QStringLiteral("下载");
  return phase;
}

// Finds the latest of the times kept per table and formats it in local time.
QString SyncPageState::lastSyncTime(const AppSettings& settings) {
  std::optional<DateTime> latest;
  if (settings.lastSyncAtByTable) {
    for (const QString& text : *settings.lastSyncAtByTable) {
      const std::optional<DateTime> instant = json_fields::parseTime(text);
      // Texts that give no time are skipped. The values are compared as instants and not as
      // strings, so differing text forms cannot upset the order.
      if (instant && (!latest || instant->isAfter(*latest))) latest = instant;
    }
  }
  // Reached when there is no map, when it is empty, or when none of its texts could be parsed.
  if (!latest) return QStringLiteral("从未同步");
  const DateTime local = latest->toLocal();
  const QLatin1Char zero('0');
  // Month, day, hour and minute are padded to two digits, as in "2024-05-03 09:07".
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(local.year())
      .arg(local.month(), 2, 10, zero)
      .arg(local.day(), 2, 10, zero)
      .arg(local.hour(), 2, 10, zero)
      .arg(local.minute(), 2, 10, zero);
}

QString SyncPageState::lastSyncText() const {
  if (!StorageService::instance().isInitialized()) return QString();
  return QStringLiteral("最后同步时间：") + lastSyncTime(*StorageService::instance().getSettings());
}

QString SyncPageState::emailText() const {
  return QStringLiteral("邮箱：") + AuthService::instance().userEmail().value_or(QString());
}

bool SyncPageState::hasPending() const {
  // Uses the same bound as pendingRows(), so this is true exactly when that list has rows.
  return std::any_of(_pendingCounts.begin(), _pendingCounts.end(), [](const auto& entry) { return entry.second > 0; });
}

QVariantList SyncPageState::pendingRows() const {
  QVariantList rows;
  for (const auto& [table, count] : _pendingCounts) {
    if (count <= 0) continue;
    rows.append(QVariantMap{{QStringLiteral("table"), table},
                            {QStringLiteral("label"), tableLabel(table)},
                            {QStringLiteral("badge"), QStringLiteral("%1 条").arg(count)}});
  }
  return rows;
}

double SyncPageState::transferValue() const {
  // Guards the division before a total is known. With 3 of 12 the value is 0.25, and the clamp
  // keeps an index beyond the total at 1.
  if (_transferTotal <= 0) return 0.0;
  return std::clamp(static_cast<double>(_transferIndex) / _transferTotal, 0.0, 1.0);
}

QString SyncPageState::transferCountText() const {
  return QStringLiteral("%1 / %2").arg(_transferIndex).arg(_transferTotal);
}

QString SyncPageState::progressTitle() const {
  if (!_shownProgress) return QString();
  // Any phase other than push is worded as a download.
  const QString doing = _shownProgress->phase == QStringLiteral("push") ? QStringLiteral("上传中") : QStringLiteral("下载中");
  return doing + QStringLiteral(": ") + tableLabel(_shownProgress->table);
}

double SyncPageState::progressValue() const {
  // With no known total the bar stays at 0, while progressCountText() shows "..." in place of
  // numbers.
  if (!_shownProgress || _shownProgress->total < 1) return 0.0;
  return std::clamp(static_cast<double>(_shownProgress->current) / static_cast<double>(_shownProgress->total), 0.0, 1.0);
}

QString SyncPageState::progressCountText() const {
  if (!_shownProgress) return QString();
  if (_shownProgress->total < 1) return QStringLiteral("...");
  return QStringLiteral("%1 / %2").arg(_shownProgress->current).arg(_shownProgress->total);
}

QString SyncPageState::resultTitle() const {
  if (!_result) return QString();
  return _result->success ? QStringLiteral("同步成功") : QStringLiteral("同步失败");
}

// Adds up the counts of both directions: 3 pushed and 2 pulled words give 5 records. A failed run,
// or one that moved nothing, gives an empty text, which countLinesFor() uses as its sign to list
// no counts.
QString SyncPageState::summaryFor(const SyncResult& result) {
  if (!result.success) return QString();
  std::int64_t sum = 0;
  for (const auto& entry : result.counts) sum += entry.second;
  if (sum <= 0) return QString();
  return QStringLiteral("共同步 %1 条记录").arg(sum);
}

QStringList SyncPageState::countLinesFor(const SyncResult& result) {
  QStringList lines;
  // Added before the summary check so that the notice also appears after a successful run that
  // moved no records.
  if (result.success && result.fullAfterDamage) lines.append(QStringLiteral("本机数据文件曾损坏，本次已完整同步"));
  if (summaryFor(result).isEmpty()) return lines;
  for (const auto& [key, count] : result.counts) {
    if (count <= 0) continue;
    // "push_sentence_words": the phase before the first "_", the table after it.
    const qsizetype cut = key.indexOf(QLatin1Char('_'));
    // Only the first underscore divides the key, since table names contain underscores themselves.
    // A key without one is taken wholly as the phase and leaves the table empty.
    const QString phase = cut < 0 ? key : key.left(cut);
    const QString table = cut < 0 ? QString() : key.mid(cut + 1);
    // The first call fills %1 and %2 and leaves %3 for the count, giving for instance "上传 句子单词关联:
    // 3 条".
    lines.append(QStringLiteral("%1 %2: %3 条").arg(phaseLabel(phase), tableLabel(table)).arg(count));
  }
  return lines;
}

QString SyncPageState::refusedTitleFor(const SyncResult& result) {
  if (result.refused.empty()) return QString();
  return QStringLiteral("%1 条记录无法同步").arg(result.refused.size());
}

QStringList SyncPageState::refusedLinesFor(const SyncResult& result) {
  QStringList lines;
  // Caps the list, so a run with many refusals does not flood the page; the closing line below
  // stands for the rest.
  const std::size_t listed = std::min<std::size_t>(result.refused.size(), kRefusedListed);
  for (std::size_t i = 0; i < listed; ++i) {
    const SyncRefusal& r = result.refused[i];
    // A key of 30 characters is cut to its first 24 and an ellipsis; one of exactly 24 stays
    // whole.
    const QString key = r.key.size() > 24 ? r.key.left(24) + QStringLiteral("…") : r.key;
    // The three texts are filled in by one call, so a percent sign followed by a digit inside a
    // key or reason is not taken for a placeholder.
    lines.append(QStringLiteral("%1 “%2”：%3").arg(tableLabel(r.table), key, r.reason));
  }
  // Gives the number of all refusals, not just of those left out above.
  if (result.refused.size() > listed) lines.append(QStringLiteral("等 %1 条").arg(result.refused.size()));
  return lines;
}

QString SyncPageState::damageNotice() const {
  // Held back during a sync and while logged out; otherwise it shows as long as storage still
  // reports damage awaiting a full sync.
  if (_isSyncing || !isLoggedIn() || StorageService::instance().damagedBeforeFullSync().isEmpty()) return QString();
  return QStringLiteral("本机数据文件曾损坏并已修复，下次同步将完整同步");
}

QString SyncPageState::resultSummary() const { return _result ? summaryFor(*_result) : QString(); }

QStringList SyncPageState::resultLines() const { return _result ? countLinesFor(*_result) : QStringList(); }

// Busy covers this page's own sync, its file transfer and a run flagged elsewhere, so one check
// serves them all.
bool SyncPageState::isBusy() const { return _isSyncing || _isTransferring || SyncRunFlag::instance().isRunning(); }

QString SyncPageState::syncButtonText() const { return isBusy() ? QStringLiteral("同步中...") : QStringLiteral("增量同步"); }

void SyncPageState::toggleDebug() {
  _showDebug = !_showDebug;
  // Closing the panel drops the lines, and opening it reads them fresh.
  _debugLines = _showDebug ? getDebugStats() : QStringList();
  emit changed();
}

// ---- login ----------------------------------------------------------------

void SyncPageState::showLoginPrompt() {
  DesktopScaffoldState* desk = scaffold();
  if (!desk) return;
  // The prompt can be opened more than once. The unique connection keeps a second one from being
  // added, which would handle a single login twice.
  connect(desk, &DesktopScaffoldState::pageClosed, this, &SyncPageState::_onPageClosed, Qt::UniqueConnection);
  desk->pushSubPage(QStringLiteral("LoginPage"));
}

void SyncPageState::_onPageClosed(const QString& component, const QVariant& result) {
  // The signal reports other pages too, so only a login page closed with a true result counts.
  if (component != QStringLiteral("LoginPage") || !result.toBool()) return;
  loadPendingCounts();
  qDebug().noquote() << "SyncPage: 登录成功，isLoggedIn=" + QString::fromLatin1(isLoggedIn() ? "true" : "false");
  // loadPendingCounts() emits nothing while logged out, so this signal makes sure the view rereads
  // its state either way.
  emit changed();
}

// ---- progress -------------------------------------------------------------

void SyncPageState::onSyncProgress(const SyncProgress& progress) {
  // Only the newest event is kept; one that arrives before the repaint replaces the one waiting.
  _progress = progress;
  // The first event is shown at once, as the clock is not valid yet, and so is any event that
  // comes after the interval has passed.
  if (!_lastProgressRepaint.isValid() || _lastProgressRepaint.elapsed() >= kProgressRepaintMs) {
    _repaintProgress();
    return;
  }
  // The event waits; the timer repaints for the last one kept by then.
  if (!_progressTimer.isActive()) {
    // The timer runs for what is left of the interval: an event 30 ms after a repaint waits the
    // interval less 30 ms. A running timer is not restarted, since a steady stream of events would
    // otherwise keep putting the repaint off.
    _progressTimer.start(static_cast<int>(kProgressRepaintMs - _lastProgressRepaint.elapsed()));
  }
}

void SyncPageState::_repaintProgress() {
  // A repaint made directly by an event leaves nothing for a waiting timer to do.
  _progressTimer.stop();
  // Unchanged progress emits nothing and leaves the clock alone, so the next real change is not
  // delayed by it.
  if (!_progress || _shownProgress == _progress) return;
  _shownProgress = _progress;
  _lastProgressRepaint.start();
  emit changed();
}

}  // namespace sonavi
