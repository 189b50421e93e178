// The statistics queries of StorageService.
//
// Every figure comes from StatsIndex, which keeps counts of the records that
// follow each write (a rating moves a handful of counts) and reads a box
// again only when it changed in a way it did not follow. The figures stay
// exactly those of the records.
#include <algorithm>

#include "services/storage/stats_index.h"
#include "services/storage/storage_service.h"
#include "store/box.h"

namespace sonavi {

namespace {

// Fills the result by position, so the order of count[0] to count[3] must match the field order of
// MemoryStateDistribution.
StorageService::MemoryStateDistribution distributionOf(const StatsIndex::States& s) {
  return {s.count[0], s.count[1], s.count[2], s.count[3]};
}

}  // namespace

// The index is handed out only after the review log's box has gone through checked(). Queries
// should take the index from here instead of dereferencing _statsIndex themselves, or they skip
// that step.
StatsIndex& StorageService::statsIndex() const {
  checked(_reviewHistory);
  return *_statsIndex;
}

std::int64_t StorageService::getReviewCountByDate(const DateTime& date, const std::optional<QString>& groupId) const {
  StatsIndex& index = statsIndex();
  return index.reviewsOnDay(LocalDays::dayOfDate(date), groupId);
}

std::int64_t StorageService::getTodayReviewCount(const std::optional<QString>& groupId) const {
  return getReviewCountByDate(AppDateUtils::todayLocal(), groupId);
}

std::int64_t StorageService::getStreak(const std::optional<QString>& groupId) const {
  StatsIndex& index = statsIndex();
  return index.streak(groupId);
}

std::int64_t StorageService::getDueWordCount(const std::optional<QString>& groupId) const {
  StatsIndex& index = statsIndex();
  return index.dueWords(groupId, AppDateUtils::now().micros);
}

std::int64_t StorageService::getDueSentenceCount(const std::optional<QString>& groupId) const {
  StatsIndex& index = statsIndex();
  return index.dueSentences(groupId, AppDateUtils::now().micros);
}

// Reads the clock once and judges words and sentences against the same instant. Adding up
// getDueWordCount and getDueSentenceCount would read it twice, and an item falling due in between
// could make the parts disagree.
std::int64_t StorageService::getDueCount(const std::optional<QString>& groupId) const {
  StatsIndex& index = statsIndex();
  const std::int64_t now = AppDateUtils::now().micros;
  return index.dueWords(groupId, now) + index.dueSentences(groupId, now);
}

StorageService::MemoryStateDistribution StorageService::getMemoryStateDistribution(
    const QString& itemType, const std::optional<QString>& groupId) const {
  StatsIndex& index = statsIndex();
  // Any itemType other than "word" is answered with the sentence figures; there is no error for an
  // unknown type.
  return distributionOf(itemType == QLatin1String("word") ? index.wordStates(groupId) : index.sentenceStates(groupId));
}

StorageService::DateCounts StorageService::getReviewPrediction(const std::optional<QString>& groupId) const {
  constexpr int kDays = 7;
  StatsIndex& index = statsIndex();
  LocalDays& days = index.days();
  // Taken once, so all seven entries stay consecutive even if midnight passes during the loop.
  const std::int64_t today = days.today();
  // What falls due on each day; the backlog and what lies further ahead
  // count nowhere.
  DateCounts out;
  out.reserve(kDays);
  for (int i = 0; i < kDays; ++i) {
    // The end of each span is the start of the next day, so the spans leave no gap. Both ends come
    // from LocalDays because adding 24 hours would miss midnight on days when the clocks change.
    out.push_back({days.date(today + i), index.scheduledBetween(groupId, days.start(today + i), days.start(today + i + 1))});
  }
  return out;
}

StorageService::DateCounts StorageService::getHeatmapData(int dayCount, const std::optional<QString>& groupId) const {
  // A negative count must not get further: cast to size_t for reserve() it would become a huge
  // number.
  if (dayCount <= 0) return {};
  StatsIndex& index = statsIndex();
  LocalDays& days = index.days();
  // The range includes today: with dayCount 7 it starts six days back and its last entry is today.
  const std::int64_t first = days.today() - dayCount + 1;
  const std::vector<std::int64_t> counts = index.reviewsOnDays(first, dayCount, groupId);
  DateCounts out;
  out.reserve(static_cast<std::size_t>(dayCount));
  for (int i = 0; i < dayCount; ++i) out.push_back({days.date(first + i), counts[static_cast<std::size_t>(i)]});
  return out;
}

StorageService::FolderStats StorageService::getFolderStats(const QString& folderId) const {
  const StatsIndex::FolderFigures f = statsIndex().folderFigures(folderId);
  // Also filled by position; keep this order in step with the fields of FolderStats.
  return {f.audioCount, f.totalSentences, f.reviewedSentences, f.reviewCount};
}

StorageService::AudioFileStats StorageService::getAudioFileStats(const QString& audioFileId) const {
  const StatsIndex::FileFigures f = statsIndex().fileFigures(audioFileId);
  AudioFileStats out;
  out.sentenceCount = f.sentences;
  out.reviewedCount = f.pooled;
  out.reviewCount = f.reviewsOfPooled;
  // The cast comes before the division, so 1 mature sentence out of 4 pooled gives 0.25 and not 0.
  // A file with nothing pooled gets 0.0 instead of a division by zero.
  out.masteryRate = f.pooled >= 1 ? static_cast<double>(f.pooledMature) / static_cast<double>(f.pooled) : 0.0;
  return out;
}

StorageService::GroupStats StorageService::getGroupStats(const QString& groupId) const {
  StatsIndex& index = statsIndex();
  return {index.wordCount(groupId), index.sentenceCount(groupId)};
}

std::vector<std::shared_ptr<ReviewHistory>> StorageService::getReviewHistoryByItem(const QString& itemType,
                                                                                 const QString& itemId) const {
  std::vector<std::shared_ptr<ReviewHistory>> out;
  // Only the matching entries are built.
  static const std::uint64_t kFields = fieldsNamed<ReviewHistory>({"isDeleted", "itemType", "itemId"});
  std::vector<QString> keys;
  // The first pass only collects keys; the full records are fetched afterwards. The callback tests
  // just the three fields named in kFields, so a further condition needs its field added there
  // too.
  reviewHistory().forEachPartly<ReviewHistory>(kFields, [&](const EntryKey& key, const ReviewHistory& h) {
    if (!h.isDeleted && h.itemType == itemType && h.itemId == itemId) keys.push_back(key.text());
  });
  for (const QString& key : keys) {
    // A key that no longer yields a ReviewHistory is left out instead of putting a null pointer in
    // the list.
    if (auto h = reviewHistory().get(key).as<ReviewHistory>()) out.push_back(std::move(h));
  }
  // Newest first; the stable sort keeps reviews with equal times in the order the scan met them.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a->reviewedAt.micros > b->reviewedAt.micros; });
  return out;
}

}  // namespace sonavi
