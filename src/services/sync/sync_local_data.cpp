/*
 * Picks the records a push sends and encodes them for the wire. The public methods turn a table
 * name into a box and a record type and pass both to collect or restamp, where travels decides
 * whether a record may leave this machine. Each result carries the number of its pending change,
 * if it has one. Though const, getLocalData also drops marks it cannot send, and restamped writes
 * new times into the box.
 */
#include "services/sync/sync_local_data.h"

#include <map>

#include "models/record_fields.h"
#include "services/storage/pending_changes.h"
#include "services/storage/storage_service.h"
#include "services/sync/sync_tables.h"
#include "store/box.h"

namespace sonavi {

namespace {

using Json = sync_wire::Json;
using Outgoing = SyncLocalData::Outgoing;

bool travels(const AudioFile& f) { return !f.folderId.isEmpty(); }
// Every device keeps its default group for good, and the service refuses a
// deletion of it (older versions could mark it): the mark stays here.
bool travels(const Group& g) { return !(g.id == Group::kDefaultId && g.isDeleted); }
// The plain overloads for AudioFile and Group are preferred to this template, so other record
// types travel without a condition.
template <typename T>
bool travels(const T&) {
  return true;
}

template <typename T>
std::vector<Outgoing> collect(const Box& box, PendingChanges& pending, bool hasWatermark) {
  std::vector<Outgoing> out;
  std::vector<PendingChanges::Mark> stale;
  const auto marks = pending.marks(box.name());
  if (hasWatermark) {
    out.reserve(marks.size());
    for (const auto& m : marks) {
      const auto r = box.get(m.key).template as<T>();
      if (r && travels(*r)) out.push_back({m.key, sync_wire::toWire(*r), m.change});
      else stale.push_back(m);
    }
  } else {
    // Here every record is walked and the marks only supply change numbers. With three records
    // that may travel, one of them marked with change 7, this branch sends all three, two without
    // a change; the branch above would send just the marked one.
    std::map<QString, std::int64_t> changeOf;
    for (const auto& m : marks) changeOf[m.key] = m.change;
    out.reserve(box.length());
    for (const auto& r : box.template objects<T>()) {
      const QString key = r->key();
      const auto it = changeOf.find(key);
      if (!travels(*r)) {
        if (it != changeOf.end()) stale.push_back({key, it->second});
        continue;
      }
      std::optional<std::int64_t> change;
      if (it != changeOf.end()) change = it->second;
      out.push_back({key, sync_wire::toWire(*r), change});
    }
  }
  // A mark left in place would be looked up again, in vain, by each later push that has a
  // watermark.
  if (!stale.empty()) pending.acknowledge(box.name(), stale);
  return out;
}

template <typename T>
std::vector<Outgoing> restamp(Box& box, PendingChanges& pending, const std::vector<QString>& keys) {
  std::vector<Outgoing> out;
  for (const QString& key : keys) {
    auto r = box.get(key).template as<T>();
    if (!r || !travels(*r)) continue;
    // Decided at compile time: a type without updatedAt would still build and be sent unstamped.
    if constexpr (requires { r->updatedAt; }) {
      r->updatedAt = AppDateUtils::stampNow();
      box.put(key, Value(r));
    }
    // The marks are read after the put, because the put is itself a change of this machine. Read
    // earlier, they would give the number from before the new stamp.
    std::optional<std::int64_t> change;
    for (const auto& m : pending.marks(box.name())) {
      if (m.key == key) change = m.change;
    }
    out.push_back({key, sync_wire::toWire(*r), change});
  }
  return out;
}

}  // namespace

std::vector<Outgoing> SyncLocalData::restamped(const QString& table, const std::vector<QString>& keys) const {
  Box* box = syncBox(_storage, table);
  if (!box || keys.empty()) return {};
  PendingChanges& pending = _storage.pendingChanges();
  if (table == QLatin1String("folders")) return restamp<Folder>(*box, pending, keys);
  if (table == QLatin1String("audio_files")) return restamp<AudioFile>(*box, pending, keys);
  if (table == QLatin1String("groups")) return restamp<Group>(*box, pending, keys);
  if (table == QLatin1String("sentences")) return restamp<Sentence>(*box, pending, keys);
  if (table == QLatin1String("words")) return restamp<Word>(*box, pending, keys);
  // Links and review entries are not stamped again: their tables end here with an empty list.
  return {};
}

std::vector<Outgoing> SyncLocalData::getLocalData(const QString& table, bool hasWatermark) const {
  Box* box = syncBox(_storage, table);
  if (!box) return {};
  PendingChanges& pending = _storage.pendingChanges();
  if (table == QLatin1String("folders")) return collect<Folder>(*box, pending, hasWatermark);
  if (table == QLatin1String("audio_files")) return collect<AudioFile>(*box, pending, hasWatermark);
  if (table == QLatin1String("groups")) return collect<Group>(*box, pending, hasWatermark);
  if (table == QLatin1String("sentences")) return collect<Sentence>(*box, pending, hasWatermark);
  if (table == QLatin1String("words")) return collect<Word>(*box, pending, hasWatermark);
  if (table == QLatin1String("sentence_words")) return collect<SentenceWord>(*box, pending, hasWatermark);
  if (table == QLatin1String("review_histories")) return collect<ReviewHistory>(*box, pending, hasWatermark);
  return {};
}

std::int64_t SyncLocalData::countLocalData(const QString& table, bool hasWatermark) const {
  Box* box = syncBox(_storage, table);
  if (!box) return 0;
  if (hasWatermark) return static_cast<std::int64_t>(_storage.pendingChanges().count(box->name()));
  if (table != QLatin1String("audio_files")) return static_cast<std::int64_t>(box->length());
  // folderId is the one field travels reads for an audio file, so a partial pass is enough to
  // decide.
  static const std::uint64_t kFields = fieldsNamed<AudioFile>({"folderId"});
  std::int64_t n = 0;
  box->forEachPartly<AudioFile>(kFields, [&](const EntryKey&, const AudioFile& f) { n += travels(f) ? 1 : 0; });
  return n;
}

}  // namespace sonavi
