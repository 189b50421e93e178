#include "services/sync/sync_merge.h"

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

// Whether a pulled copy replaces the local record: a newer one does, and one
// of the same time unless this machine changed the record since (its push
// then replaces the service's copy of the same time).
// A local copy stamped far ahead of the service's time (by a clock that was
// off, before the service refused such stamps) loses to whatever the service
// has, as it does on the service: otherwise it would outlive every later
// change for as long as that clock was ahead.
bool farAhead(const DateTime& local) {
  return local.isAfter(AppDateUtils::stampNow().addSeconds(3600));
}

bool newer(const DateTime& pulled, const DateTime& local) {
  return pulled.isAfter(local) || (farAhead(local) && !farAhead(pulled));
}

template <typename T>
bool pulledWins(const PageState<T>& s, const QString& key, const DateTime& pulled, const DateTime& local) {
  if (farAhead(local) && !s.pending(key)) return true;
  return pulled.isAfter(local) || (!local.isAfter(pulled) && !s.pending(key));
}

// Records that travel whole: the newer copy replaces the local one, schedule
// (interval, ease factor, next review) included, so every device ends with
// the schedule of the latest rating; an older copy changes nothing.
template <typename T>
void takeWholeIfNewer(PageState<T>& s, const Pulled<T>& p) {
  auto local = s.local(p.key);
  if (!local) return s.put(p.key, p.record);
  if (!pulledWins(s, p.key, p.record->updatedAt, local->updatedAt)) return;
  // A copy equal to the local record is not written again.
  if (sync_wire::toWire(*local) == sync_wire::toWire(*p.record)) return;
  s.put(p.key, p.record);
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

// Sentences and words travel whole. A sentence's id is never made twice: a
// deletion removes it whatever its time. A word is keyed by its text and may
// be captured again after a removal: a pulled removal older than this
// machine's copy leaves it (the copy is pushed and wins on the service too).
void collect(PageState<Sentence>& s, const Pulled<Sentence>& p) {
  if (p.deleted) return s.remove(p.key);
  takeWholeIfNewer(s, p);
}

void collect(PageState<Word>& s, const Pulled<Word>& p) {
  if (p.deleted) {
    const auto local = s.local(p.key);
    if (local && p.deletedAt && !pulledWins(s, p.key, *p.deletedAt, local->updatedAt)) return;
    return s.remove(p.key);
  }
  takeWholeIfNewer(s, p);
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

}  // namespace sonavi
