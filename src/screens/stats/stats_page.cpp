/*
 * Gathers what the statistics screen shows and caches it as maps and lists for the view. A changed
 * signal from the statistics provider runs rebuild(), which asks for the figures again, passes
 * them through the figure classes and then refills the folder card. Range, kind and group choices
 * are handed to the provider, whose signal brings the new figures back. Folder figures come
 * straight from storage and have their own signal, so opening a folder leaves the other cards
 * alone. Until a provider is set and storage is initialized, the cards hold empty or zero values.
 */
#include "screens/stats/stats_page.h"

#include <QDate>
#include <QDebug>
#include <cmath>

#include "providers/folder_provider.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"
#include "screens/stats/heatmap_figures.h"
#include "screens/stats/memory_chart_figures.h"
#include "screens/stats/prediction_chart_figures.h"

namespace sonavi {

namespace {

// The mastery figures are green; the others have a grey icon and a dark value.
QVariantMap overviewItem(const QString& label, const QString& value, const QString& icon, bool accent) {
  return {{QStringLiteral("label"), label},
          {QStringLiteral("value"), value},
          {QStringLiteral("icon"), icon},
          {QStringLiteral("accent"), accent},
          {QStringLiteral("iconColor"), accent ? QStringLiteral("#58CC02") : QStringLiteral("#AFAFAF")},
          {QStringLiteral("valueColor"), accent ? QStringLiteral("#58CC02") : QStringLiteral("#3C3C3C")}};
}

// Gives the heat map its last day in local time, matching the local days that
// HeatmapFigures::weeks() uses as keys.
QDate localToday() {
  const DateTime today = AppDateUtils::todayLocal();
  return QDate(today.year(), today.month(), today.day());
}

}  // namespace

StatsPageState::StatsPageState(QObject* parent) : ScreenState(parent) {}

void StatsPageState::setStatsProvider(StatsProvider* provider) {
  // Leaving early for the same provider also prevents a second connection, which would run
  // rebuild() twice per change.
  if (_statsProvider == provider) return;
  // Cuts the old provider's connections to this object; otherwise its changes would go on
  // triggering rebuilds here.
  if (_statsProvider) disconnect(_statsProvider, nullptr, this, nullptr);
  _statsProvider = provider;
  if (provider) {
    // A screen built afresh (the tab shown again) names the group the
    // figures are already filtered by.
    _selectedGroupId = provider->selectedGroupId();
    connect(provider, &StatsProvider::changed, this, &StatsPageState::rebuild);
  }
  // Runs for a null provider too, which clears the figures of the previous one.
  rebuild();
}

// Only the folder card depends on the folder list, so the folder rebuild is the handler given here
// and the full rebuild is not.
void StatsPageState::setFolderProvider(FolderProvider* provider) {
  watch(_folderProvider, provider, &StatsPageState::_rebuildFolders);
}

QObject* StatsPageState::statsProviderObject() const { return _statsProvider; }
void StatsPageState::setStatsProviderObject(QObject* provider) {
  // The cast gives null for an object of another type, which then acts like unsetting the
  // provider.
  setStatsProvider(qobject_cast<StatsProvider*>(provider));
}
QObject* StatsPageState::folderProviderObject() const { return _folderProvider; }
void StatsPageState::setFolderProviderObject(QObject* provider) {
  setFolderProvider(qobject_cast<FolderProvider*>(provider));
}

QString StatsPageState::title() const { return QStringLiteral("统计 · ") + selectedGroupName(); }

QString StatsPageState::selectedGroupName() const {
  StorageService& storage = StorageService::instance();
  // Storage is asked at each read and not cached, so the initialized check has to come before
  // getGroup().
  if (!_selectedGroupId || !storage.isInitialized()) return QStringLiteral("全部");
  const auto group = storage.getGroup(*_selectedGroupId);
  if (!group || group->isDeleted) return QStringLiteral("全部");
  return group->name;
}

QStringList StatsPageState::tabLabels() const {
  return {QStringLiteral("学习热图"), QStringLiteral("记忆分布"), QStringLiteral("复习预测")};
}

void StatsPageState::setTabIndex(int index) {
  // The bound 3 must match the number of entries in tabLabels(). An unchanged index returns
  // without a signal, so a view that writes the value back does not start a loop.
  if (index < 0 || index >= 3 || index == _tabIndex) return;
  _tabIndex = index;
  emit tabIndexChanged();
}

QString StatsPageState::heatmapRangeText() const {
  return heatmapMonths() == 12 ? QStringLiteral("全年") : QStringLiteral("3个月");
}

// Without a provider this falls back to 3. At 30 days a month the heat map spans 90 days, or 360
// for the full year.
int StatsPageState::heatmapMonths() const { return _statsProvider && _statsProvider->isFullYearRange() ? 12 : 3; }

QStringList StatsPageState::heatmapWeekdayLabels() const { return HeatmapFigures::weekdayLabels(); }
QStringList StatsPageState::heatmapLegendColors() const { return HeatmapFigures::legendColors(); }

// Computes the whole screen anew. The cached values are reset first, so the early return below
// leaves no figures from an earlier provider or group.
void StatsPageState::rebuild() {
  _streak = 0;
  _overviewItems = overviewItemsFor({});
  _heatmapWeeks.clear();
  _listeningToday = StatsProvider::listeningText(0);
  _listeningWeek = StatsProvider::listeningText(0);
  _memoryCharts.clear();
  _forecastRows.clear();
  if (!_statsProvider || !StorageService::instance().isInitialized()) {
    emit rebuilt();
    // Folders do not need the statistics provider, so they are rebuilt on this path too;
    // _rebuildFolders() makes its own check of storage.
    _rebuildFolders();
    return;
  }
  const StatsProvider::TodayOverview overview = _statsProvider->getTodayOverview();
  _streak = static_cast<int>(overview.streak);
  _overviewItems = overviewItemsFor(overview);
  // Data and unit have to switch together: minutes passed with the default review unit would get
  // the wrong shades and the wrong word in the tooltip.
  if (_statsProvider->heatmapShowsListening()) {
    _heatmapWeeks = HeatmapFigures::weeks(_statsProvider->getListeningHeatmapData(), heatmapMonths(), localToday(),
                                          HeatmapFigures::Unit::minutes);
  } else {
    _heatmapWeeks = HeatmapFigures::weeks(_statsProvider->getHeatmapData(), heatmapMonths(), localToday());
  }
  const StatsProvider::ListeningOverview listening = _statsProvider->getListeningOverview();
  _listeningToday = StatsProvider::listeningText(listening.todayMillis);
  _listeningWeek = StatsProvider::listeningText(listening.weekMillis);
  const StatsProvider::MemoryDistribution memory = _statsProvider->getMemoryDistribution();
  _memoryCharts = {
      QVariantMap{{QStringLiteral("title"), QStringLiteral("单词")},
                  {QStringLiteral("boxes"), MemoryChartFigures::boxes(memory.word)}},
      QVariantMap{{QStringLiteral("title"), QStringLiteral("句子")},
                  {QStringLiteral("boxes"), MemoryChartFigures::boxes(memory.sentence)}},
  };
  _forecastRows = PredictionChartFigures::rows(_statsProvider->getReviewPrediction());
  // Emitted only once all the fields above are set, since the view rereads its properties on this
  // signal and would otherwise mix old and new figures.
  emit rebuilt();
  _rebuildFolders();
}

// Refills the folder card from the provider's list. Called by rebuild(), by toggleFolder() and for
// folder provider changes; each path ends in foldersRebuilt, so hasFolders is reread even when the
// list becomes empty.
void StatsPageState::_rebuildFolders() {
  _folderStats.clear();
  if (!_folderProvider || !StorageService::instance().isInitialized()) {
    emit foldersRebuilt();
    return;
  }
  StorageService& storage = StorageService::instance();
  for (const auto& folder : _folderProvider->folders()) {
    // The expanded ids outlive the rebuild, so open folders stay open when the figures are
    // refreshed.
    const bool expanded = _expandedFolderIds.contains(folder->id);
    QVariantList files;
    // Files and their statistics are read only for open folders, which spares a storage query per
    // file for closed ones; those carry an empty list.
    if (expanded) {
      for (const auto& file : storage.getAudioFilesByFolder(folder->id)) {
        files.append(QVariantMap{{QStringLiteral("fileName"), file->fileName},
                                 {QStringLiteral("subtitle"), fileSubtitle(storage.getAudioFileStats(file->id))}});
      }
    }
    _folderStats.append(QVariantMap{{QStringLiteral("id"), folder->id},
                                    {QStringLiteral("name"), folder->name},
                                    {QStringLiteral("subtitle"), folderSubtitle(storage.getFolderStats(folder->id))},
                                    {QStringLiteral("expanded"), expanded},
                                    {QStringLiteral("files"), files}});
  }
  emit foldersRebuilt();
}

void StatsPageState::refresh() {
  // Goes through the provider and does not call rebuild() directly, so other listeners of the
  // provider are told as well.
  if (_statsProvider) _statsProvider->notifyListeners();
}

QString StatsPageState::heatmapKindText() const {
  return _statsProvider && _statsProvider->heatmapShowsListening() ? QStringLiteral("听力分钟")
                                                                   : QStringLiteral("复习次数");
}

void StatsPageState::toggleHeatmapKind() {
  // The page keeps no copy of the kind or the range; it redraws when the provider signals the
  // change.
  if (_statsProvider) _statsProvider->toggleHeatmapKind();
}

void StatsPageState::toggleHeatmapRange() {
  if (_statsProvider) _statsProvider->toggleHeatmapRange();
}

void StatsPageState::toggleFolder(const QString& folderId) {
  if (_expandedFolderIds.contains(folderId)) _expandedFolderIds.remove(folderId);
  else _expandedFolderIds.insert(folderId);
  // The files of a newly opened folder have not been read yet, so the list is built again and not
  // merely flagged.
  _rebuildFolders();
}

// Builds the rows afresh for each opening of the sheet, so names and counts are current at that
// moment. The first row needs no storage, so there is always something to choose.
QVariantList StatsPageState::groupSheetRows() const {
  QVariantList rows;
  // The empty groupId is the value that chooseGroup() turns into no filter.
  rows.append(QVariantMap{{QStringLiteral("groupId"), QString()},
                          {QStringLiteral("name"), QStringLiteral("全部")},
                          {QStringLiteral("subtitle"), QString()},
                          {QStringLiteral("isAll"), true},
                          {QStringLiteral("isDefault"), false},
                          {QStringLiteral("selected"), !_selectedGroupId.has_value()}});
  // In the rows below, comparing the optional id with a group's id is false when no group is
  // chosen, so only the first row is then marked as selected.
  StorageService& storage = StorageService::instance();
  if (!storage.isInitialized()) return rows;
  for (const auto& group : storage.getAllGroups()) {
    const StorageService::GroupStats stats = storage.getGroupStats(group->id);
    rows.append(QVariantMap{
        {QStringLiteral("groupId"), group->id},
        {QStringLiteral("name"), group->name},
        {QStringLiteral("subtitle"), QStringLiteral("单词: %1 | 句子: %2").arg(stats.words).arg(stats.sentences)},
        {QStringLiteral("isAll"), false},
        {QStringLiteral("isDefault"), group->id == QStringLiteral("default")},
        {QStringLiteral("selected"), _selectedGroupId == group->id}});
  }
  return rows;
}

void StatsPageState::chooseGroup(const QString& groupId) {
  // No group is kept as an empty optional and not as an empty string, so the comparison with the
  // provider's id below works for both cases.
  _selectedGroupId = groupId.isEmpty() ? std::nullopt : std::optional<QString>(groupId);
  // The state holder notifies (and so rebuilds every card) only on a change;
  // the title follows the choice either way.
  const bool changes = _statsProvider && _statsProvider->selectedGroupId() != _selectedGroupId;
  // The comparison above has to be made before this call, which hands the provider the new id.
  if (_statsProvider) _statsProvider->setSelectedGroupId(_selectedGroupId);
  // Covers a missing provider and a repeated choice. Without this signal the title would not be
  // reread.
  if (!changes) emit rebuilt();
}

// Shows the group sheet and waits for its answer without blocking the event loop. The rows are a
// snapshot taken before the sheet opens.
ScreenFlow<> StatsPageState::groupSelectorFlow() {
  DialogHost* host = dialogHost();
  if (!host) co_return;
  QVariantMap arguments;
  arguments.insert(QStringLiteral("rows"), groupSheetRows());
  // The answer is tested for the presence of groupId and not for an empty value, because an empty
  // id is the valid choice of all groups.
  const QVariant answer = co_await host->showDialog(QStringLiteral("GroupSelectorSheet"), arguments);
  // Closed without a choice: nothing changes.
  if (!answer.isValid() || !answer.toMap().contains(QStringLiteral("groupId"))) co_return;
  // A failure while the choice is applied is logged and ends here, so it does not leave the
  // coroutine.
  try {
    chooseGroup(answer.toMap().value(QStringLiteral("groupId")).toString());
  } catch (const std::exception& error) {
    qDebug().noquote() << "StatsPage.chooseGroup:" << error.what();
  }
}

QString StatsPageState::ratePercent(double rate) {
  // Rounds to the nearest whole number, halves away from zero: 0.666 gives 67% and 0.004 gives 0%.
  return QString::number(std::llround(rate * 100.0)) + QStringLiteral("%");
}

QString StatsPageState::folderSubtitle(const StorageService::FolderStats& stats) {
  return QStringLiteral("%1 个音频 | 句子: %2 | 复习: %3").arg(stats.audioCount).arg(stats.totalSentences).arg(stats.reviewCount);
}

QString StatsPageState::fileSubtitle(const StorageService::AudioFileStats& stats) {
  return QStringLiteral("句子: %1 | 复习: %2 | 掌握: %3")
      .arg(stats.sentenceCount)
      .arg(stats.reviewCount)
      .arg(ratePercent(stats.masteryRate));
}

QVariantList StatsPageState::overviewItemsFor(const StatsProvider::TodayOverview& o) {
  // The view receives the items in this order. Only the two mastery rates pass true and so take
  // the accent colours; the first item is a pair such as "3 / 12", reviews done today and reviews
  // due.
  return {
      overviewItem(QStringLiteral("复习进度"), QStringLiteral("%1 / %2").arg(o.todayReviewCount).arg(o.dueCount),
                   QStringLiteral("task_alt"), false),
      overviewItem(QStringLiteral("单词总数"), QString::number(o.totalWords), QStringLiteral("menu_book"), false),
      overviewItem(QStringLiteral("句子总数"), QString::number(o.totalSentences), QStringLiteral("notes"), false),
      overviewItem(QStringLiteral("单词掌握率"), ratePercent(o.wordMatureRate), QStringLiteral("star"), true),
      overviewItem(QStringLiteral("句子掌握率"), ratePercent(o.sentenceMatureRate), QStringLiteral("star"), true),
  };
}

}  // namespace sonavi
