#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <qcoro/qcorotask.h>

#include "providers/folder_provider.h"
#include "providers/stats_provider.h"
#include "widgets/shared/screen_state.h"

namespace sonavi {

// The statistics tab: the today overview, the heat map with the audio
// statistics, the memory-state charts and the seven-day forecast, filtered
// by the review group chosen in the group sheet. Holds no figures of its
// own between builds: every figure is asked of the statistics state holder
// again whenever it notifies (range, group, refresh), and the audio card
// also when the folder list changes.
class StatsPageState : public ScreenState {
  Q_OBJECT
  QML_ELEMENT
  // The window's context objects, bound by the view.
  Q_PROPERTY(QObject* statsProvider READ statsProviderObject WRITE setStatsProviderObject NOTIFY rebuilt)
  Q_PROPERTY(QObject* folderProvider READ folderProviderObject WRITE setFolderProviderObject NOTIFY rebuilt)

  Q_PROPERTY(QString title READ title NOTIFY rebuilt)
  Q_PROPERTY(QString selectedGroupName READ selectedGroupName NOTIFY rebuilt)
  Q_PROPERTY(QStringList tabLabels READ tabLabels CONSTANT)
  Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)

  Q_PROPERTY(int streak READ streak NOTIFY rebuilt)
  Q_PROPERTY(QVariantList overviewItems READ overviewItems NOTIFY rebuilt)

  Q_PROPERTY(QString heatmapRangeText READ heatmapRangeText NOTIFY rebuilt)
  Q_PROPERTY(int heatmapMonths READ heatmapMonths NOTIFY rebuilt)
  Q_PROPERTY(QVariantList heatmapWeeks READ heatmapWeeks NOTIFY rebuilt)
  Q_PROPERTY(QString heatmapKindText READ heatmapKindText NOTIFY rebuilt)
  Q_PROPERTY(QString listeningTodayText READ listeningTodayText NOTIFY rebuilt)
  Q_PROPERTY(QString listeningWeekText READ listeningWeekText NOTIFY rebuilt)
  Q_PROPERTY(QStringList heatmapWeekdayLabels READ heatmapWeekdayLabels CONSTANT)
  Q_PROPERTY(QStringList heatmapLegendColors READ heatmapLegendColors CONSTANT)

  Q_PROPERTY(bool hasFolders READ hasFolders NOTIFY foldersRebuilt)
  Q_PROPERTY(QVariantList folderStats READ folderStats NOTIFY foldersRebuilt)

  Q_PROPERTY(QVariantList memoryCharts READ memoryCharts NOTIFY rebuilt)
  Q_PROPERTY(QVariantList forecastRows READ forecastRows NOTIFY rebuilt)

 public:
  explicit StatsPageState(QObject* parent = nullptr);

  StatsProvider* statsProvider() const { return _statsProvider; }
  // Takes the group the state holder already filters by for the title.
  void setStatsProvider(StatsProvider* provider);
  FolderProvider* folderProvider() const { return _folderProvider; }
  void setFolderProvider(FolderProvider* provider);
  QObject* statsProviderObject() const;
  void setStatsProviderObject(QObject* provider);
  QObject* folderProviderObject() const;
  void setFolderProviderObject(QObject* provider);

  // "统计 · " and the chosen group's name.
  QString title() const;
  // The chosen group's name; "全部" for none or a group that no longer exists.
  QString selectedGroupName() const;
  const std::optional<QString>& selectedGroupId() const { return _selectedGroupId; }
  QStringList tabLabels() const;
  int tabIndex() const { return _tabIndex; }
  void setTabIndex(int index);

  int streak() const { return _streak; }
  // Five maps (label, value, icon, accent, iconColor, valueColor), two to a row: 复习进度, 单词总数,
  // 句子总数, 单词掌握率, 句子掌握率.
  QVariantList overviewItems() const { return _overviewItems; }

  // "全年" for the full year, "3个月" for three months.
  QString heatmapRangeText() const;
  // 12 for the full year, 3 otherwise.
  int heatmapMonths() const;
  QVariantList heatmapWeeks() const { return _heatmapWeeks; }
  // What the heat map counts, as its switch shows it: "复习次数" or "听力分钟".
  QString heatmapKindText() const;
  // The listening card: today's and this week's (Monday on) time on this device.
  QString listeningTodayText() const { return _listeningToday; }
  QString listeningWeekText() const { return _listeningWeek; }
  QStringList heatmapWeekdayLabels() const;
  QStringList heatmapLegendColors() const;

  bool hasFolders() const { return !_folderStats.isEmpty(); }
  // One map per folder: id, name, subtitle, expanded, files (when expanded:
  // maps of fileName and subtitle).
  QVariantList folderStats() const { return _folderStats; }

  // Two maps, "单词" and "句子": title and boxes (see MemoryChartFigures).
  QVariantList memoryCharts() const { return _memoryCharts; }
  // Seven maps (see PredictionChartFigures).
  QVariantList forecastRows() const { return _forecastRows; }

  // The group sheet's rows: "全部" first, then one per group, oldest first.
  // Each: groupId ("" for all), name, subtitle, isAll, isDefault, selected.
  QVariantList groupSheetRows() const;

  // Asks every figure again.
  Q_INVOKABLE void rebuild();
  // Makes the statistics state holder notify, so every card is computed again.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void toggleHeatmapRange();
  // Switches the heat map between reviews and listening minutes.
  Q_INVOKABLE void toggleHeatmapKind();
  Q_INVOKABLE void toggleFolder(const QString& folderId);
  Q_INVOKABLE void showGroupSelector() { start(groupSelectorFlow()); }
  // A choice in the group sheet: a group id, or "" for every group.
  Q_INVOKABLE void chooseGroup(const QString& groupId);

  ScreenFlow<> groupSelectorFlow();

  // "{audioCount} 个音频 | 句子: {totalSentences} | 复习: {reviewCount}".
  static QString folderSubtitle(const StorageService::FolderStats& stats);
  // "句子: {n} | 复习: {n} | 掌握: {rounded %}%".
  static QString fileSubtitle(const StorageService::AudioFileStats& stats);
  static QVariantList overviewItemsFor(const StatsProvider::TodayOverview& overview);
  // A rate between 0 and 1 as a rounded whole-number percentage: "67%".
  static QString ratePercent(double rate);

 signals:
  void rebuilt();
  void foldersRebuilt();
  void tabIndexChanged();

 private:
  void _rebuildFolders();

  QPointer<StatsProvider> _statsProvider;
  QPointer<FolderProvider> _folderProvider;
  std::optional<QString> _selectedGroupId;
  int _tabIndex = 0;
  int _streak = 0;
  QVariantList _overviewItems;
  QVariantList _heatmapWeeks;
  QString _listeningToday;
  QString _listeningWeek;
  QVariantList _folderStats;
  QSet<QString> _expandedFolderIds;
  QVariantList _memoryCharts;
  QVariantList _forecastRows;
};

}  // namespace sonavi
