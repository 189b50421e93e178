#pragma once

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include "providers/audio_provider.h"
#include "providers/folder_provider.h"
#include "widgets/shared/app_lifecycle.h"
#include "widgets/shared/row_list_model.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {


// The library tab: the daily goal card with its two counters, the card to
// continue the most recently played file, and one card per folder, with the
// create, rename and delete flows. Nothing is kept between builds: every
// figure is read from the store again at each rebuild (a provider's
// changed(), the application coming back to the foreground).
class AudioLibraryTabState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  // The window's context objects, bound by the view.
  Q_PROPERTY(QObject* folderProvider READ folderProviderObject WRITE setFolderProviderObject NOTIFY rebuilt)
  Q_PROPERTY(QObject* audioProvider READ audioProviderObject WRITE setAudioProviderObject NOTIFY rebuilt)
  Q_PROPERTY(QObject* lifecycle READ lifecycleObject WRITE setLifecycleObject NOTIFY rebuilt)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rebuilt)
  Q_PROPERTY(QVariantMap goalCard READ goalCard NOTIFY goalCardChanged)
  Q_PROPERTY(bool showContinueCard READ showContinueCard NOTIFY rebuilt)
  Q_PROPERTY(QVariantMap continueState READ continueState NOTIFY rebuilt)
  Q_PROPERTY(QVariantList folders READ folders NOTIFY rebuilt)
  // The same cards as a model that changes by rows, for the view.
  Q_PROPERTY(QObject* folderModel READ folderModel CONSTANT)
  Q_PROPERTY(int rowCount READ rowCount NOTIFY rebuilt)

 public:
  // Today's experience points come from today's reviews, 10 for each one
  // logged (what a word review earns); the daily goal is fixed.
  static constexpr int kXpPerReview = 10;
  static constexpr int kGoalXp = 200;

  explicit AudioLibraryTabState(QObject* parent = nullptr);

  FolderProvider* folderProvider() const { return _folderProvider; }
  void setFolderProvider(FolderProvider* provider);
  AudioProvider* audioProvider() const { return _audioProvider; }
  void setAudioProvider(AudioProvider* provider);
  LifecycleSource* lifecycle() const { return _lifecycle; }
  void setLifecycle(LifecycleSource* source);
  QObject* folderProviderObject() const;
  void setFolderProviderObject(QObject* provider);
  QObject* audioProviderObject() const;
  void setAudioProviderObject(QObject* provider);
  QObject* lifecycleObject() const { return _lifecycle; }
  void setLifecycleObject(QObject* source) { setLifecycle(qobject_cast<LifecycleSource*>(source)); }

  bool isEmpty() const { return _folders.isEmpty(); }
  QVariantMap goalCard() const { return _goalCard; }
  bool showContinueCard() const { return !_continueState.isEmpty(); }
  // {fileName, position, duration} of the most recent playback state.
  QVariantMap continueState() const { return _continueState; }
  // One map per folder card: id, name, hasState, stateFileName,
  // stateTimeText, countText, durationText, dateText.
  QVariantList folders() const { return _folders; }
  RowListModel* folderModel() const { return _folderModel; }
  // Rows of the tab's list: the continue card, the goal row, the gap and the folders.
  int rowCount() const;

  // Reads everything again from the store.
  Q_INVOKABLE void rebuild();

  Q_INVOKABLE void showCreateFolderDialog() { start(createFolderFlow()); }
  // A long press: the options as a sheet from the bottom.
  Q_INVOKABLE void openFolderOptions(const QString& folderId) { start(folderOptionsFlow(folderId)); }
  // A right-click: the same options as a menu at (x, y) in the window.
  Q_INVOKABLE void openFolderMenu(const QString& folderId, double x, double y) {
    start(folderMenuFlow(folderId, x, y));
  }
  Q_INVOKABLE void openFolder(const QString& folderId);
  // The folder card's play button: the player for the folder's last file.
  Q_INVOKABLE void playFolder(const QString& folderId);
  // The continue card: the player for the most recently played file.
  Q_INVOKABLE void openContinue();

  // The flows behind the dialogs (public so tests can await them).
  ScreenFlow<> createFolderFlow();
  ScreenFlow<> folderOptionsFlow(QString folderId);
  ScreenFlow<> folderMenuFlow(QString folderId, double x, double y);
  ScreenFlow<> renameFolderFlow(QString folderId);
  ScreenFlow<> deleteFolderFlow(QString folderId);

  // "{h}小时{m}分钟", or "{m}分钟" under an hour.
  static QString formatTotalDuration(std::int64_t seconds);
  // Whole minutes (not wrapped at 60) and seconds, two digits each: 62:03.
  static QString formatDuration(std::int64_t milliseconds);
  // The goal card's texts and flags for the given counters.
  struct GoalFigures {
    int dueWords = 0;
    int dueSentences = 0;
    int pendingSyncCount = 0;
    std::int64_t todayReviews = 0;
    std::int64_t streakDays = 0;
    std::int64_t listenedMillis = 0;  // today, on this device
  };
  static QVariantMap goalCardFor(const GoalFigures& figures);
  // What a folder offers, for the sheet and the menu alike: maps of
  // "value" (the answer), "text", "icon" and "destructive".
  static QVariantList folderOptions();

 signals:
  // The goal card changed (with every rebuild, and as today's listening grows).
  void goalCardChanged();
  void rebuilt();

 private:
  void _onPlaybackSaved(const QString& folderId);
  // Today's listening grew: only the goal card's figure is made again.
  void _onListened();
  static std::int64_t _todayListenedMillis();
  void _openPlayer(const QString& audioFileId, std::int64_t position);
  std::pair<int, int> _getDueCounts() const;
  int _getPendingSyncCount() const;
  QVariantMap _folderCard(const QString& folderId) const;
  // Shows the options in `dialog` and carries out the one chosen.
  ScreenFlow<> _folderChoiceFlow(QString folderId, QString dialog, QVariantMap arguments);

  QPointer<FolderProvider> _folderProvider;
  QPointer<AudioProvider> _audioProvider;
  QPointer<LifecycleSource> _lifecycle;
  QVariantMap _goalCard;
  QVariantMap _continueState;
  QString _continueFileId;
  std::int64_t _continuePosition = 0;
  QVariantList _folders;
  RowListModel* _folderModel;
};

}  // namespace sonavi
