#include "services/sync/sync_local_data.h"

#include "services/storage/storage_service.h"
#include "store/box.h"
#include "utils/json_fields.h"

namespace sonavi {

namespace {

using Json = sync_wire::Json;

// Records with a deletion mark: on a first push the unmarked ones, later
// every one changed after the watermark.
template <typename T, typename Extra>
std::vector<Json> marked(const Box& box, const std::optional<DateTime>& since, Extra extra) {
  std::vector<Json> out;
  for (const auto& r : box.objects<T>()) {
    if (!extra(*r)) continue;
    const bool take = since ? r->updatedAt.isAfter(*since) : !r->isDeleted;
    if (take) out.push_back(sync_wire::toWire(*r));
  }
  return out;
}

template <typename T, typename When>
std::vector<Json> appended(const Box& box, const std::optional<DateTime>& since, When when) {
  std::vector<Json> out;
  for (const auto& r : box.objects<T>()) {
    if (!since || when(*r).isAfter(*since)) out.push_back(sync_wire::toWire(*r));
  }
  return out;
}

template <typename T>
bool any(const T&) {
  return true;
}

}  // namespace

std::vector<Json> SyncLocalData::getLocalData(const QString& table, const std::optional<QString>& lastSyncAt) const {
  std::optional<DateTime> since;
  if (lastSyncAt) since = json_fields::parseTime(*lastSyncAt);
  if (table == QLatin1String("folders")) return getFolderData(since);
  if (table == QLatin1String("audio_files")) return getAudioFileData(since);
  if (table == QLatin1String("groups")) return getGroupData(since);
  if (table == QLatin1String("sentences")) return getSentenceData(since);
  if (table == QLatin1String("words")) return getWordData(since);
  if (table == QLatin1String("sentence_words")) return getSentenceWordData(since);
  if (table == QLatin1String("review_histories")) return getReviewHistoryData(since);
  return {};
}

std::vector<Json> SyncLocalData::getFolderData(const std::optional<DateTime>& since) const {
  return marked<Folder>(_storage.folders(), since, any<Folder>);
}

std::vector<Json> SyncLocalData::getAudioFileData(const std::optional<DateTime>& since) const {
  return marked<AudioFile>(_storage.audioFiles(), since, [](const AudioFile& f) { return !f.folderId.isEmpty(); });
}

std::vector<Json> SyncLocalData::getGroupData(const std::optional<DateTime>& since) const {
  return marked<Group>(_storage.groups(), since, any<Group>);
}

std::vector<Json> SyncLocalData::getSentenceData(const std::optional<DateTime>& since) const {
  return marked<Sentence>(_storage.sentences(), since, any<Sentence>);
}

std::vector<Json> SyncLocalData::getWordData(const std::optional<DateTime>& since) const {
  return marked<Word>(_storage.words(), since, any<Word>);
}

std::vector<Json> SyncLocalData::getSentenceWordData(const std::optional<DateTime>& since) const {
  return appended<SentenceWord>(_storage.sentenceWords(), since, [](const SentenceWord& l) { return l.addedAt; });
}

std::vector<Json> SyncLocalData::getReviewHistoryData(const std::optional<DateTime>& since) const {
  return appended<ReviewHistory>(_storage.reviewHistory(), since,
                                 [](const ReviewHistory& h) { return h.reviewedAt; });
}

}  // namespace sonavi
