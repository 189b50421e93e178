#include "services/sync/sync_merge.h"

#include <algorithm>
#include <cmath>

#include "services/storage/storage_service.h"
#include "services/sync/sync_deletions.h"
#include "services/sync/sync_tables.h"
#include "store/box.h"
#include "utils/json_fields.h"

namespace sonavi {

namespace {

using sync_wire::Json;
using sync_wire::Pulled;

// The put map and delete list of one page over one box.
template <typename T>
class PageState {
 public:
  explicit PageState(Box& box) : _box(box) {}

  // The record this page already holds for the key, else the box's live one.
  std::shared_ptr<T> local(const QString& key) const {
    if (auto it = _index.find(key); it != _index.end()) return _plan.puts[*it].second.template as<T>();
    return _box.get(key).template as<T>();
  }
  bool holds(const QString& key) const { return _index.contains(key) || _box.containsKey(key); }
  void put(const QString& key, const std::shared_ptr<T>& record) {
    if (auto it = _index.find(key); it != _index.end()) {
      _plan.puts[*it].second = Value(record);
      return;
    }
    _index.insert(key, static_cast<int>(_plan.puts.size()));
    _plan.puts.emplace_back(key, Value(record));
  }
  void remove(const QString& key) {
    if (holds(key)) _plan.deletes.push_back(key);
  }
  SyncMerge::Plan take() { return std::move(_plan); }

 private:
  Box& _box;
  SyncMerge::Plan _plan;
  QHash<QString, int> _index;
};

template <typename T>
std::vector<Pulled<T>> readPage(const Json& records, Pulled<T> (*read)(const Json&)) {
  std::vector<Pulled<T>> page;
  page.reserve(records.size());
  for (const Json& o : records) page.push_back(read(o));
  return page;
}

bool newer(const DateTime& pulled, const DateTime& local) { return pulled.isAfter(local); }

double higherEase(double local, double pulled) {
  if (std::isnan(local) || std::isnan(pulled)) return local;
  return std::max(local, pulled);
}

void collect(PageState<Folder>& s, const Pulled<Folder>& p) {
  if (p.deleted) return s.remove(p.key);
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  if (!newer(p.record->updatedAt, local->updatedAt)) return;
  local->name = p.record->name;
  local->sortOrder = p.record->sortOrder;
  local->updatedAt = p.record->updatedAt;
  local->isDeleted = false;
  s.put(p.key, local);
}

void collect(PageState<AudioFile>& s, const Pulled<AudioFile>& p) {
  if (p.deleted) return s.remove(p.key);
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  if (!newer(p.record->updatedAt, local->updatedAt)) return;
  // The local path, storage type and creation time describe this machine.
  local->folderId = p.record->folderId;
  local->fileName = p.record->fileName;
  local->duration = p.record->duration;
  local->isProcessed = p.record->isProcessed;
  local->objectKey = p.record->objectKey;
  local->sortOrder = p.record->sortOrder;
  local->updatedAt = p.record->updatedAt;
  local->isDeleted = false;
  s.put(p.key, local);
}

void collect(PageState<Group>& s, const Pulled<Group>& p) {
  if (p.deleted) return s.remove(p.key);
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  if (!newer(p.record->updatedAt, local->updatedAt)) return;
  local->name = p.record->name;
  local->isDefault = p.record->isDefault;
  local->updatedAt = p.record->updatedAt;
  local->isDeleted = false;
  s.put(p.key, local);
}

void collect(PageState<Sentence>& s, const Pulled<Sentence>& p) {
  if (p.deleted) return s.remove(p.key);
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  const Sentence& r = *p.record;
  const bool isNewer = newer(r.updatedAt, local->updatedAt);
  local->interval = std::max(local->interval, r.interval);
  local->easeFactor = higherEase(local->easeFactor, r.easeFactor);
  local->nextReview = SyncMerge::chooseEarlierNextReview(r.nextReview, local->nextReview);
  if (isNewer) {
    local->audioFileId = r.audioFileId;
    local->startTime = r.startTime;
    local->endTime = r.endTime;
    local->englishText = r.englishText;
    local->chineseText = r.chineseText;
    local->inReviewPool = r.inReviewPool;
    local->groupId = r.groupId;
  }
  // Taken also when older: both sides then agree on the schedule's time.
  local->updatedAt = r.updatedAt;
  local->isDeleted = false;
  s.put(p.key, local);
}

void collect(PageState<Word>& s, const Pulled<Word>& p) {
  if (p.deleted) return s.remove(p.key);
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  const Word& r = *p.record;
  const bool isNewer = newer(r.updatedAt, local->updatedAt);
  local->interval = std::max(local->interval, r.interval);
  local->easeFactor = higherEase(local->easeFactor, r.easeFactor);
  if (r.nextReview.isBefore(local->nextReview)) local->nextReview = r.nextReview;
  if (isNewer) {
    local->meaning = r.meaning;
    local->groupId = r.groupId;
  }
  local->updatedAt = r.updatedAt;
  local->isDeleted = false;
  s.put(p.key, local);
}

void collect(PageState<SentenceWord>& s, const Pulled<SentenceWord>& p) {
  if (!s.holds(p.key)) s.put(p.key, p.record);
}

void collect(PageState<ReviewHistory>& s, const Pulled<ReviewHistory>& p) {
  if (p.deleted) return s.remove(p.key);
  if (!s.holds(p.key)) s.put(p.key, p.record);
}

template <typename T>
SyncMerge::Plan run(Box& box, const Json& records, Pulled<T> (*read)(const Json&)) {
  const auto page = readPage(records, read);  // throws before anything changes
  PageState<T> state(box);
  for (const auto& p : page) collect(state, p);
  return state.take();
}

}  // namespace

SyncMerge::Plan SyncMerge::collectPage(const QString& table, const Json& records) {
  if (!records.is_array()) json_fields::typeError(records, "List", "records");
  Box* box = syncBox(_storage, table);
  if (!box || records.empty()) return {};
  if (table == QLatin1String("folders")) return run(*box, records, &sync_wire::folderFromWire);
  if (table == QLatin1String("audio_files")) return run(*box, records, &sync_wire::audioFileFromWire);
  if (table == QLatin1String("groups")) return run(*box, records, &sync_wire::groupFromWire);
  if (table == QLatin1String("sentences")) return run(*box, records, &sync_wire::sentenceFromWire);
  if (table == QLatin1String("words")) return run(*box, records, &sync_wire::wordFromWire);
  if (table == QLatin1String("sentence_words")) return run(*box, records, &sync_wire::sentenceWordFromWire);
  if (table == QLatin1String("review_histories")) return run(*box, records, &sync_wire::reviewHistoryFromWire);
  return {};
}

void SyncMerge::mergePage(const QString& table, const Json& records) {
  Plan plan = collectPage(table, records);
  Box* box = syncBox(_storage, table);
  if (box && !plan.puts.empty()) box->putAll(std::move(plan.puts));
  if (!plan.deletes.empty()) SyncDeletions(_storage).processDeletions(table, plan.deletes);
}

std::optional<DateTime> SyncMerge::chooseEarlierNextReview(const std::optional<DateTime>& a,
                                                           const std::optional<DateTime>& b) {
  if (a && b) return a->isBefore(*b) ? a : b;
  return a ? a : b;
}

}  // namespace sonavi
