/*
 * Assembles the figures of the statistics screen from storage queries and keeps just three view
 * choices itself: the group, the heat-map range and the heat-map kind. Nothing is cached, so a
 * setter changes its field, emits changed(), and listeners ask for the figures again. Review
 * figures follow the selected group; listening time and folder or file figures do not.
 */
#include "providers/stats_provider.h"

#include <QDate>

#include "services/storage/listening_records.h"

namespace sonavi {

StatsProvider::StatsProvider(QObject* parent) : QObject(parent), _storage(StorageService::instance()) {}

StatsProvider::TodayOverview StatsProvider::getTodayOverview() const {
  const auto& g = _selectedGroupId;
  const auto words = _storage.getMemoryStateDistribution(QStringLiteral("word"), g);
  const auto sentences = _storage.getMemoryStateDistribution(QStringLiteral("sentence"), g);
  TodayOverview o;
  o.totalWords = words.total();
  // Summed from the three named states rather than total(), so sentences outside learning, young
  // and mature are not counted.
  o.totalSentences = sentences.learning + sentences.young + sentences.mature;
  // The casts keep the fraction: 10 mature of 40 words gives 0.25, where integer division would
  // give 0. An empty pool gives 0.0 instead of dividing by zero.
  o.wordMatureRate =
      o.totalWords >= 1 ? static_cast<double>(words.mature) / static_cast<double>(o.totalWords) : 0.0;
  o.sentenceMatureRate =
      o.totalSentences >= 1 ? static_cast<double>(sentences.mature) / static_cast<double>(o.totalSentences) : 0.0;
  o.todayReviewCount = _storage.getTodayReviewCount(g);
  o.dueCount = _storage.getDueCount(g);
  o.streak = _storage.getStreak(g);
  return o;
}

StatsProvider::MemoryDistribution StatsProvider::getMemoryDistribution() const {
  return {_storage.getMemoryStateDistribution(QStringLiteral("word"), _selectedGroupId),
          _storage.getMemoryStateDistribution(QStringLiteral("sentence"), _selectedGroupId)};
}

StorageService::DateCounts StatsProvider::getReviewPrediction() const {
  return _storage.getReviewPrediction(_selectedGroupId);
}

StorageService::DateCounts StatsProvider::getHeatmapData() const {
  return _storage.getHeatmapData(_fullYearRange ? 365 : 90, _selectedGroupId);
}

StatsProvider::ListeningOverview StatsProvider::getListeningOverview() const {
  const DateTime today = AppDateUtils::todayLocal();
  const QDate day(today.year(), today.month(), today.day());
  ListeningOverview out;
  // QDate numbers Monday 1 to Sunday 7, so the weekday is also the count of days since Monday,
  // today included: on a Wednesday three days are summed.
  for (const auto& d : _storage.listening().lastDays(day, day.dayOfWeek())) out.weekMillis += d.millis;
  out.todayMillis = _storage.listening().millisOn(day);
  return out;
}

StorageService::DateCounts StatsProvider::getListeningHeatmapData() const {
  const DateTime today = AppDateUtils::todayLocal();
  const QDate day(today.year(), today.month(), today.day());
  StorageService::DateCounts out;
  for (const auto& d : _storage.listening().lastDays(day, _fullYearRange ? 365 : 90)) {
    // Division drops the started minute: 150000 ms becomes 2, and a day under 60000 ms shows 0.
    out.push_back({DateTime::local(d.date.year(), d.date.month(), d.date.day()), d.millis / 60000});
  }
  return out;
}

void StatsProvider::toggleHeatmapKind() {
  _heatmapShowsListening = !_heatmapShowsListening;
  emit changed();
}

QString StatsProvider::listeningText(std::int64_t millis) {
  if (millis <= 0) return QStringLiteral("0 分钟");
  if (millis < 60000) return QStringLiteral("不到 1 分钟");
  // Whole minutes from here on: 3900000 ms is 65 minutes, shown as 1 hour 5 minutes, while 7200000
  // ms takes the branch without a minutes part.
  const std::int64_t minutes = millis / 60000;
  if (minutes < 60) return QStringLiteral("%1 分钟").arg(minutes);
  if (minutes % 60 == 0) return QStringLiteral("%1 小时").arg(minutes / 60);
  return QStringLiteral("%1 小时 %2 分钟").arg(minutes / 60).arg(minutes % 60);
}

void StatsProvider::toggleHeatmapRange() {
  // Both heat maps read this flag, so reviews and listening switch between 90 and 365 days
  // together.
  _fullYearRange = !_fullYearRange;
  emit changed();
}

void StatsProvider::setSelectedGroupId(const std::optional<QString>& groupId) {
  if (groupId == _selectedGroupId) return;
  _selectedGroupId = groupId;
  emit changed();
}

StorageService::FolderStats StatsProvider::getFolderStats(const QString& folderId) const {
  return _storage.getFolderStats(folderId);
}

std::vector<StatsProvider::AudioFileStatsEntry> StatsProvider::getAudioFileStatsList(const QString& folderId) const {
  std::vector<AudioFileStatsEntry> out;
  for (const auto& file : _storage.getAudioFilesByFolder(folderId)) {
    out.push_back({file->fileName, _storage.getAudioFileStats(file->id)});
  }
  return out;
}

}  // namespace sonavi
