/*
 * Builds the figures and cards of the library tab from the store and runs the dialogs that create,
 * rename and delete folders. Rebuild reads everything afresh into the member fields, hands the
 * folder cards to the row model and then emits rebuilt. A saved playback position takes a shorter
 * path that updates the continue fields and one folder card. The flows are coroutines that suspend
 * while a dialog is open, and they change folders through the folder provider, not through the
 * store.
 */
#include "screens/library/audio_library_tab.h"

#include <QDebug>
#include <algorithm>
#include <exception>

#include "providers/audio_provider.h"
#include "providers/folder_provider.h"
#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"
#include "screens/library/live_continue_playing_card.h"
#include "screens/library/folder_name_dialog.h"
#include "widgets/frame/design_system/feedback/confirm_dialog.h"
#include "widgets/frame/desktop_scaffold.h"

namespace sonavi {

namespace {

QString currentGroupId() { return StorageService::instance().currentGroupId(); }

}  // namespace

AudioLibraryTabState::AudioLibraryTabState(QObject* parent)
    : ScreenState(parent), _folderModel(new RowListModel(this)) {}

void AudioLibraryTabState::setFolderProvider(FolderProvider* provider) {
  watch(_folderProvider, provider, &AudioLibraryTabState::rebuild);
}

// The folder cards show playback states, so they follow the audio state
// holder too: its list changes rebuild, a saved position redraws one card.
void AudioLibraryTabState::setAudioProvider(AudioProvider* provider) {
  // Compared before watch, which takes the member by reference and replaces it. Without this test,
  // binding the same provider twice would connect the signal below twice and handle each saved
  // position twice.
  const bool same = _audioProvider == provider;
  watch(_audioProvider, provider, &AudioLibraryTabState::rebuild);
  if (!same && provider) {
    connect(provider, &AudioProvider::playbackStateChanged, this, &AudioLibraryTabState::_onPlaybackSaved);
  }
}

// If the file on the continue card is still the most recent one, its figures are patched in place
// and the card of folderId is made again; otherwise a rebuild settles everything. Without an audio
// provider recent is null, which also ends in a rebuild.
void AudioLibraryTabState::_onPlaybackSaved(const QString& folderId) {
  const auto recent = _audioProvider ? _audioProvider->getMostRecentPlaybackStateCached() : nullptr;
  // Another file (or the first one) to continue: the continue card comes or
  // changes, and the rows around it move.
  if (!recent || recent->audioFileId != _continueFileId) {
    rebuild();
    return;
  }
  // The position is held twice: the map is what the continue card shows, _continuePosition is
  // where openContinue starts the player. Both must move together, or the card would show one
  // place and play from another.
  _continueState.insert(QStringLiteral("position"), QVariant::fromValue<qint64>(recent->position));
  _continueState.insert(QStringLiteral("duration"), QVariant::fromValue<qint64>(recent->duration));
  _continuePosition = recent->position;
  for (QVariant& card : _folders) {
    if (card.toMap().value(QStringLiteral("id")).toString() != folderId) continue;
    card = _folderCard(folderId);
    _folderModel->setRows(_folders);
    return;
  }
}

void AudioLibraryTabState::setLifecycle(LifecycleSource* source) {
  watchLifecycle(_lifecycle, source, [this] { rebuild(); });
}

QObject* AudioLibraryTabState::folderProviderObject() const { return _folderProvider; }
void AudioLibraryTabState::setFolderProviderObject(QObject* provider) {
  setFolderProvider(qobject_cast<FolderProvider*>(provider));
}
QObject* AudioLibraryTabState::audioProviderObject() const { return _audioProvider; }
void AudioLibraryTabState::setAudioProviderObject(QObject* provider) {
  setAudioProvider(qobject_cast<AudioProvider*>(provider));
}

int AudioLibraryTabState::rowCount() const {
  if (_folders.isEmpty()) return 0;
  // The 2 stands for the goal row and the gap. Three folders with a continue card give 3 + 2 + 1 =
  // 6 rows; without that card, 5.
  return static_cast<int>(_folders.size()) + 2 + (showContinueCard() ? 1 : 0);
}

// Clears the folder list and the continue fields first, so the two early exits leave no card from
// an earlier build behind. On every path the goal card is set and the model filled before rebuilt
// is emitted, because bindings read those fields when the signal arrives.
void AudioLibraryTabState::rebuild() {
  StorageService& storage = StorageService::instance();
  _folders.clear();
  _continueState.clear();
  _continueFileId.clear();
  _continuePosition = 0;
  if (!storage.isInitialized()) {
    _goalCard = goalCardFor({});
    _folderModel->setRows(_folders);
    emit rebuilt();
    return;
  }
  const auto folders = storage.getAllFolders();
  if (folders.empty()) {
    // The empty state's goal card computes no counters.
    _goalCard = goalCardFor({});
    _folderModel->setRows(_folders);
    emit rebuilt();
    return;
  }

  if (const auto recent = storage.getMostRecentPlaybackState()) {
    // The playback state can outlive its file. A missing or deleted file leaves _continueState
    // empty, and showContinueCard then hides the card.
    const auto file = storage.getAudioFile(recent->audioFileId);
    if (file && !file->isDeleted) {
      _continueState = {{QStringLiteral("fileName"), recent->fileName},
                        {QStringLiteral("position"), QVariant::fromValue<qint64>(recent->position)},
                        {QStringLiteral("duration"), QVariant::fromValue<qint64>(recent->duration)}};
      _continueFileId = file->id;
      _continuePosition = recent->position;
    }
  }
  const auto [dueWords, dueSentences] = _getDueCounts();
  // The daily goal and the streak are the learner's, over every group.
  _goalCard = goalCardFor({dueWords, dueSentences, _getPendingSyncCount(), storage.getTodayReviewCount(),
                           storage.getStreak()});
  for (const auto& folder : folders) _folders.append(_folderCard(folder->id));
  _folderModel->setRows(_folders);
  emit rebuilt();
}

std::pair<int, int> AudioLibraryTabState::_getDueCounts() const {
  StorageService& storage = StorageService::instance();
  const QString groupId = currentGroupId();
  // Only the counts are shown: the lists are not built.
  return {static_cast<int>(storage.getDueWordCount(groupId)), static_cast<int>(storage.getDueSentenceCount(groupId))};
}

// Counts the files marked external in all folders, the mark the file list gives a local file
// without an object key. Files marked pending, which have no local copy, are not counted. Without
// a login the answer is 0, and no folder is read.
int AudioLibraryTabState::_getPendingSyncCount() const {
  StorageService& storage = StorageService::instance();
  const auto settings = storage.getSettings();
  if (!settings || !settings->isLoggedIn()) return 0;
  int count = 0;
  for (const auto& folder : storage.getAllFolders()) {
    for (const auto& file : storage.getAudioFilesByFolder(folder->id)) {
      if (file->storageType == StorageType::external) ++count;
    }
  }
  return count;
}

// The id must be that of a stored folder: rebuild passes ids from the store's own list,
// _onPlaybackSaved the id of a card it has just found.
QVariantMap AudioLibraryTabState::_folderCard(const QString& folderId) const {
  StorageService& storage = StorageService::instance();
  const auto folder = storage.getFolder(folderId);
  const auto files = storage.getAudioFilesByFolder(folderId);
  const auto state = _audioProvider ? _audioProvider->getPlaybackStateCached(folderId) : storage.getPlaybackState(folderId);

  std::int64_t seconds = 0;
  std::optional<DateTime> lastUpdate;
  for (const auto& file : files) {
    seconds += file->duration;
    // Keeps the latest updatedAt of the files, compared in microseconds. An empty folder leaves
    // lastUpdate unset, and the card then shows just the creation date.
    if (!lastUpdate || lastUpdate->micros < file->updatedAt.micros) lastUpdate = file->updatedAt;
  }
  QString dateText = QStringLiteral("创建：") + AppDateUtils::formatShortDate(folder->createdAt);
  if (lastUpdate) dateText += QStringLiteral(" · 更新：") + AppDateUtils::formatShortDate(*lastUpdate);

  QVariantMap card = {
      {QStringLiteral("id"), folder->id},
      {QStringLiteral("name"), folder->name},
      {QStringLiteral("hasState"), state != nullptr},
      {QStringLiteral("countText"), QStringLiteral("%1 个音频").arg(files.size())},
      {QStringLiteral("durationText"), formatTotalDuration(seconds)},
      {QStringLiteral("dateText"), dateText},
      {QStringLiteral("fileCount"), static_cast<int>(files.size())},
  };
  // The two state keys exist just when hasState is true, so a reader of the map has to test
  // hasState first.
  if (state) {
    card.insert(QStringLiteral("stateFileName"), state->fileName);
    card.insert(QStringLiteral("stateTimeText"),
                formatDuration(state->position) + QStringLiteral(" / ") + formatDuration(state->duration));
  }
  return card;
}

// With 25 reviews xp is 25 * 10 = 250; 250 / 200 is 1.25 and progress is clamped to 1.0, while the
// text still reads 250 / 200 XP. With 7 reviews progress is 0.35, which needs the cast to double:
// whole numbers would give 0.
QVariantMap AudioLibraryTabState::goalCardFor(const GoalFigures& f) {
  const std::int64_t xp = f.todayReviews * kXpPerReview;
  const double progress = std::clamp(static_cast<double>(xp) / kGoalXp, 0.0, 1.0);
  return {
      {QStringLiteral("progress"), progress},
      {QStringLiteral("xpText"), QStringLiteral("%1 / %2 XP").arg(xp).arg(kGoalXp)},
      {QStringLiteral("streakText"), QStringLiteral("连续 %1 天").arg(f.streakDays)},
      {QStringLiteral("dueText"), QStringLiteral("%1 词 / %2 句").arg(f.dueWords).arg(f.dueSentences)},
      {QStringLiteral("dueActive"), f.dueWords >= 1 || f.dueSentences > 0},
      {QStringLiteral("pendingText"), QStringLiteral("%1 个文件").arg(f.pendingSyncCount)},
      {QStringLiteral("pendingActive"), f.pendingSyncCount > 0},
  };
}

// Seconds left over are dropped, not rounded: 3725 gives 1 hour and 2 minutes, 59 gives 0 minutes.
QString AudioLibraryTabState::formatTotalDuration(std::int64_t seconds) {
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = (seconds % 3600) / 60;
  if (hours >= 1) return QStringLiteral("%1小时%2分钟").arg(hours).arg(minutes);
  return QStringLiteral("%1分钟").arg(minutes);
}

QString AudioLibraryTabState::formatDuration(std::int64_t milliseconds) {
  return LiveContinuePlayingCardState::formatDuration(milliseconds);
}

void AudioLibraryTabState::openFolder(const QString& folderId) {
  if (DesktopScaffoldState* desk = scaffold()) {
    desk->pushSubPage(PageSpec{QStringLiteral("FileListPage"), {{QStringLiteral("folderId"), folderId}}});
  }
}

// Starts the folder's last file where it was left. Nothing opens if the folder has no playback
// state, or if the file it names is missing or marked deleted.
void AudioLibraryTabState::playFolder(const QString& folderId) {
  const auto state = _audioProvider ? _audioProvider->getPlaybackStateCached(folderId)
                                    : StorageService::instance().getPlaybackState(folderId);
  if (!state) return;
  const auto file = StorageService::instance().getAudioFile(state->audioFileId);
  if (!file || file->isDeleted) return;
  _openPlayer(file->id, state->position);
}

void AudioLibraryTabState::openContinue() {
  if (_continueFileId.isEmpty()) return;
  _openPlayer(_continueFileId, _continuePosition);
}

void AudioLibraryTabState::_openPlayer(const QString& audioFileId, std::int64_t position) {
  if (DesktopScaffoldState* desk = scaffold()) {
    desk->pushRoute(PageSpec{QStringLiteral("PlayerPage"),
                             {{QStringLiteral("audioFileId"), audioFileId},
                              {QStringLiteral("initialPosition"), QVariant::fromValue<qint64>(position)}}});
  }
}

ScreenFlow<> AudioLibraryTabState::createFolderFlow() {
  DialogHost* host = dialogHost();
  if (!host || !_folderProvider) co_return;
  const QString dialog = QStringLiteral("FolderNameDialog");
  const QVariantMap arguments = folderNameDialogArguments(QStringLiteral("创建新目录"), QStringLiteral("输入目录名称"),
                                                          QString(), QStringLiteral("创建"));
  const QVariant answer = co_await host->showDialog(dialog, arguments);
  // _folderProvider is a QPointer and turns null if the provider is destroyed during the wait, so
  // the test made before the dialog no longer holds here.
  if (!_folderProvider) co_return;
  const QString name = answer.isValid() ? answer.toString() : QString();
  if (name.isEmpty()) co_return;
  try {
    _folderProvider->createFolder(name);
  } catch (const std::exception& error) {
    qDebug().noquote() << "AudioLibraryTab.createFolder:" << error.what();
  }
}

// The values rename and delete are the words _folderChoiceFlow compares the answer with; changing
// one here but not there would make the option do nothing.
QVariantList AudioLibraryTabState::folderOptions() {
  const auto row = [](const char* value, const QString& text, const char* icon, bool destructive) {
    return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("icon"), QString::fromLatin1(icon)},
                       {QStringLiteral("destructive"), destructive}};
  };
  return {row("rename", QStringLiteral("目录改名"), "edit", false),
          row("delete", QStringLiteral("目录删除"), "delete", true)};
}

// The id is taken by value: the coroutine keeps its own copy, as the caller's string may be gone
// once the flow suspends.
ScreenFlow<> AudioLibraryTabState::folderOptionsFlow(QString folderId) {
  const QString sheet = QStringLiteral("FolderOptionsSheet");
  co_await _folderChoiceFlow(folderId, sheet, QVariantMap{});
}

ScreenFlow<> AudioLibraryTabState::folderMenuFlow(QString folderId, double x, double y) {
  const QString menu = QStringLiteral("FolderContextMenu");
  const QVariantMap at{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
  co_await _folderChoiceFlow(folderId, menu, at);
}

// Common to the sheet and the menu: adds the folder's name and options to the arguments, waits for
// the choice and runs the matching flow. An answer that is neither rename nor delete ends the flow
// without a change.
ScreenFlow<> AudioLibraryTabState::_folderChoiceFlow(QString folderId, QString dialog, QVariantMap arguments) {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  const auto folder = StorageService::instance().getFolder(folderId);
  if (!folder || folder->isDeleted) co_return;
  arguments.insert(QStringLiteral("folderName"), folder->name);
  arguments.insert(QStringLiteral("options"), folderOptions());
  const QVariant choice = co_await host->showDialog(dialog, arguments);
  if (choice.toString() == QStringLiteral("rename")) co_await renameFolderFlow(folderId);
  else if (choice.toString() == QStringLiteral("delete")) co_await deleteFolderFlow(folderId);
}

ScreenFlow<> AudioLibraryTabState::renameFolderFlow(QString folderId) {
  DialogHost* host = dialogHost();
  const auto folder = StorageService::instance().getFolder(folderId);
  if (!host || !folder || !_folderProvider) co_return;
  const QString dialog = QStringLiteral("FolderNameDialog");
  const QVariantMap arguments = folderNameDialogArguments(QStringLiteral("重命名目录"), QStringLiteral("输入新名称"),
                                                          folder->name, QStringLiteral("确定"));
  const QVariant answer = co_await host->showDialog(dialog, arguments);
  if (!_folderProvider) co_return;
  const QString name = answer.isValid() ? answer.toString() : QString();
  if (name.isEmpty()) co_return;
  try {
    _folderProvider->renameFolder(folderId, name);
  } catch (const std::exception& error) {
    qDebug().noquote() << "AudioLibraryTab.renameFolder:" << error.what();
  }
}

ScreenFlow<> AudioLibraryTabState::deleteFolderFlow(QString folderId) {
  DialogHost* host = dialogHost();
  StorageService& storage = StorageService::instance();
  const auto folder = storage.getFolder(folderId);
  if (!host || !folder || !_folderProvider) co_return;
  const auto count = storage.getAudioFilesByFolder(folderId).size();
  // Name and count go in through one arg call, which replaces both markers in a single pass. With
  // two chained calls a folder named %2 would have its name overwritten by the count.
  const ConfirmRequest ask{
      QStringLiteral("删除目录"),
      QStringLiteral("确定要删除「%1」吗？该目录下的 %2 个音频文件将一并删除。").arg(folder->name, QString::number(count)),
      QStringLiteral("删除"), QStringLiteral("取消"), true};
  const auto confirmed = co_await host->confirm(ask);
  if (!_folderProvider || confirmed != true) co_return;
  try {
    _folderProvider->deleteFolderWithContents(folderId);
  } catch (const std::exception& error) {
    qDebug().noquote() << "AudioLibraryTab.deleteFolder:" << error.what();
  }
}

}  // namespace sonavi
