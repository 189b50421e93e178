#include "services/sync/sync_merge.h"

#include <algorithm>
#include <cmath>

#include <QDebug>

#include "services/storage/pending_changes.h"
#include "services/storage/storage_service.h"
#include "services/sync/sync_deletions.h"
#include "services/sync/sync_tables.h"
#include "store/box.h"
#include "store/box_errors.h"
#include "utils/json_fields.h"

namespace sonavi {

namespace {

using sync_wire::Json;
using sync_wire::Pulled;

// The put map and delete list of one page over one box.
template <typename T>
class PageState {
 public:
  PageState(Box& box, const PendingChanges& pending) : _box(box), _pending(pending) {}

  // The record this page already holds for the key, else the box's live one.
  std::shared_ptr<T> local(const QString& key) const {
    if (auto it = _index.find(key); it != _index.end()) return _plan.puts[*it].second.template as<T>();
    return _box.get(key).template as<T>();
  }
  bool holds(const QString& key) const { return _index.contains(key) || _box.containsKey(key); }
  // Whether this machine changed the record and the service has not
  // acknowledged the change yet.
  bool pending(const QString& key) const { return _pending.isPending(_box.name(), key); }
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
  const PendingChanges& _pending;
  SyncMerge::Plan _plan;
  QHash<QString, int> _index;
};

template <typename T>
std::vector<Pulled<T>> readPage(const QString& table, const Json& records, Pulled<T> (*read)(const Json&)) {
  std::vector<Pulled<T>> page;
  page.reserve(records.size());
  for (const Json& o : records) {
    Pulled<T> p = read(o);
    // A key this machine cannot store is left out; the rest of the page and
    // the run go on.
    if (const std::string why = boxKeyProblem(p.key); !why.empty()) {
      qDebug().noquote() << "[SyncService] 跳过无法保存的记录: " + table + ", 键 \"" + p.key.left(40) + "…\", 原因: " +
                                QString::fromStdString(why);
      continue;
    }
    page.push_back(std::move(p));
  }
  return page;
}

bool newer(const DateTime& pulled, const DateTime& local) { return pulled.isAfter(local); }

// Sets a field and remembers whether anything changed, so that a pulled copy
// equal to the local one is not written again.
class Changes {
 public:
  template <typename F, typename V>
  void set(F& field, const V& value) {
    if (!(field == value)) {
      field = value;
      _any = true;
    }
  }
  bool any() const { return _any; }

 private:
  bool _any = false;
};

double higherEase(double local, double pulled) {
  if (std::isnan(local) || std::isnan(pulled)) return local;
  return std::max(local, pulled);
}

const DateTime& later(const DateTime& a, const DateTime& b) { return b.isAfter(a) ? b : a; }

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
  if (p.deleted) {
    // "default" holds every word and sentence without a group of its own:
    // it is never removed by another device.
    if (p.key == Group::kDefaultId) return;
    return s.remove(p.key);
  }
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  if (!newer(p.record->updatedAt, local->updatedAt)) return;
  local->name = p.record->name;
  local->isDefault = p.record->isDefault;
  local->updatedAt = p.record->updatedAt;
  local->isDeleted = false;
  s.put(p.key, local);
}

// Words and sentences: the schedule merges field by field (longest interval,
// highest ease, earliest next review), the rest follows the newer side. A
// change of this machine that the service has not acknowledged yet is never
// replaced by a copy that is not newer, and no merge moves a record's time
// back or clears its deletion mark with a copy that is not newer.
void collect(PageState<Sentence>& s, const Pulled<Sentence>& p) {
  if (p.deleted) return s.remove(p.key);
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  const Sentence& r = *p.record;
  const bool isNewer = newer(r.updatedAt, local->updatedAt);
  if (!isNewer && s.pending(p.key)) return;
  Changes c;
  c.set(local->interval, std::max(local->interval, r.interval));
  c.set(local->easeFactor, higherEase(local->easeFactor, r.easeFactor));
  c.set(local->nextReview, SyncMerge::chooseEarlierNextReview(r.nextReview, local->nextReview));
  if (isNewer) {
    c.set(local->audioFileId, r.audioFileId);
    c.set(local->startTime, r.startTime);
    c.set(local->endTime, r.endTime);
    c.set(local->englishText, r.englishText);
    c.set(local->chineseText, r.chineseText);
    c.set(local->inReviewPool, r.inReviewPool);
    c.set(local->groupId, r.groupId);
    c.set(local->isDeleted, false);
  }
  c.set(local->updatedAt, later(local->updatedAt, r.updatedAt));
  if (c.any()) s.put(p.key, local);
}

void collect(PageState<Word>& s, const Pulled<Word>& p) {
  if (p.deleted) return s.remove(p.key);
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  const Word& r = *p.record;
  const bool isNewer = newer(r.updatedAt, local->updatedAt);
  if (!isNewer && s.pending(p.key)) return;
  Changes c;
  c.set(local->interval, std::max(local->interval, r.interval));
  c.set(local->easeFactor, higherEase(local->easeFactor, r.easeFactor));
  if (r.nextReview.isBefore(local->nextReview)) c.set(local->nextReview, r.nextReview);
  if (isNewer) {
    c.set(local->meaning, r.meaning);
    c.set(local->groupId, r.groupId);
    c.set(local->isDeleted, false);
  }
  c.set(local->updatedAt, later(local->updatedAt, r.updatedAt));
  if (c.any()) s.put(p.key, local);
}

void collect(PageState<SentenceWord>& s, const Pulled<SentenceWord>& p) {
  if (!s.holds(p.key)) s.put(p.key, p.record);
}

void collect(PageState<ReviewHistory>& s, const Pulled<ReviewHistory>& p) {
  if (p.deleted) return s.remove(p.key);
  if (!s.holds(p.key)) s.put(p.key, p.record);
}

template <typename T>
SyncMerge::Plan run(const QString& table, Box& box, const PendingChanges& pending, const Json& records,
                    Pulled<T> (*read)(const Json&)) {
  const auto page = readPage(table, records, read);  // throws before anything changes
  PageState<T> state(box, pending);
  for (const auto& p : page) collect(state, p);
  return state.take();
}

// One put-all; when the box refuses an entry for what it holds, the entries
// go one by one and each refused one is left out with a log line.
void putPage(const QString& table, Box& box, std::vector<std::pair<QString, Value>> puts) {
  try {
    box.putAll(puts);
    return;
  } catch (const BoxRefusedError&) {
  }
  for (auto& [key, value] : puts) {
    try {
      box.put(key, std::move(value));
    } catch (const BoxRefusedError& e) {
      qDebug().noquote() << "[SyncService] 跳过无法保存的记录: " + table + ", 键 \"" + key.left(40) + "…\", 原因: " +
                                QString::fromUtf8(e.what());
    }
  }
}

}  // namespace

SyncMerge::Plan SyncMerge::collectPage(const QString& table, const Json& records) {
  if (!records.is_array()) json_fields::typeError(records, "List", "records");
  Box* box = syncBox(_storage, table);
  if (!box || records.empty()) return {};
  const PendingChanges& pending = _storage.pendingChanges();
  if (table == QLatin1String("folders")) return run(table, *box, pending, records, &sync_wire::folderFromWire);
  if (table == QLatin1String("audio_files")) return run(table, *box, pending, records, &sync_wire::audioFileFromWire);
  if (table == QLatin1String("groups")) return run(table, *box, pending, records, &sync_wire::groupFromWire);
  if (table == QLatin1String("sentences")) return run(table, *box, pending, records, &sync_wire::sentenceFromWire);
  if (table == QLatin1String("words")) return run(table, *box, pending, records, &sync_wire::wordFromWire);
  if (table == QLatin1String("sentence_words"))
    return run(table, *box, pending, records, &sync_wire::sentenceWordFromWire);
  if (table == QLatin1String("review_histories"))
    return run(table, *box, pending, records, &sync_wire::reviewHistoryFromWire);
  return {};
}

void SyncMerge::mergePage(const QString& table, const Json& records) {
  Plan plan = collectPage(table, records);
  Box* box = syncBox(_storage, table);
  // What the service sent is its own state: nothing here is a change of
  // this machine to push back.
  PendingChanges::Quiet quiet(_storage.pendingChanges());
  if (box && !plan.puts.empty()) putPage(table, *box, std::move(plan.puts));
  if (!plan.deletes.empty()) SyncDeletions(_storage).processDeletions(table, plan.deletes);
}

std::optional<DateTime> SyncMerge::chooseEarlierNextReview(const std::optional<DateTime>& a,
                                                           const std::optional<DateTime>& b) {
  if (a && b) return a->isBefore(*b) ? a : b;
  return a ? a : b;
}

}  // namespace sonavi
