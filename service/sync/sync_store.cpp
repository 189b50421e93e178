#include "sync/sync_store.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iostream>
#include <map>
#include <stdexcept>
#include <vector>

#include "http/api_error.h"
#include "common/time_text.h"

namespace sonavi::service {

namespace {

constexpr int64_t supersededKeepMs = 15 * 60 * 1000;
constexpr std::size_t maxRecordsPerPush = 500;
// Pull positions one account may hold; past it, that account's oldest go. A device holds about
// one per table it is pulling, so only a runaway client reaches it, and it evicts its own.
constexpr int64_t maxPositionsPerAccount = 1000;
// A pull page ends after the record that takes it past this many bytes, and says "hasMore".
constexpr std::size_t maxPullPageBytes = 2 * 1024 * 1024;
constexpr int64_t cursorKeepMs = 60 * 60 * 1000;
// Deletion marks and superseded log rows one sweep removes at most.
constexpr int maxMarksPerSweep = 5000;
constexpr int maxLogRowsPerSweep = 50000;
// Every account has this group; it takes the words and sentences of a deleted group.
constexpr const char* defaultGroup = "default";
// Sentences of a deleted audio file removed per transaction.
constexpr std::size_t sentencesPerDeletion = 500;

// The writes of one push (or one part of a large deletion), sent to the database together, and
// what the push knows of the records it looks up: as stored before it, or as it wrote them.
struct KnownRecord {
  Json body;
  int64_t timeMs;
  bool deleted;
};
struct PendingWrite {
  std::string table, key;
  Json body;
  int64_t timeMs;
  bool deleted, existed;
};
struct PushBatch {
  std::string accountId;
  std::optional<int64_t> stamp;
  std::vector<PendingWrite> writes;
  std::map<std::pair<std::string, std::string>, std::size_t> pending;  // table and key -> writes
  std::map<std::pair<std::string, std::string>, std::optional<KnownRecord>> known;

  void add(const std::string& table, const std::string& key, const Json& body, int64_t timeMs, bool deleted,
           bool existed) {
    const auto [it, added] = pending.try_emplace({table, key}, writes.size());
    if (added) {
      writes.push_back({table, key, body, timeMs, deleted, existed});
    } else {
      // Written twice in one push: only the last state gets a log row.
      PendingWrite& write = writes[it->second];
      write.body = body;
      write.timeMs = timeMs;
      write.deleted = deleted;
    }
    known[{table, key}] = KnownRecord{body, timeMs, deleted};
  }
};
thread_local PushBatch* currentBatch = nullptr;

// The batch of the calls below it on this thread.
class BatchScope {
 public:
  explicit BatchScope(const std::string& accountId) : _before(currentBatch) {
    _batch.accountId = accountId;
    currentBatch = &_batch;
  }
  ~BatchScope() { currentBatch = _before; }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

 private:
  PushBatch _batch;
  PushBatch* _before;
};

// A JSON list of texts as the right-hand side of IN, on either engine.
std::string inJsonList(const Database& db, const char* parameter) {
  return db.engine() == Engine::sqlite
             ? std::string("IN (SELECT value FROM json_each(") + parameter + "))"
             : std::string("= ANY (ARRAY(SELECT jsonb_array_elements_text(") + parameter + "::jsonb)))";
}

std::optional<int64_t> timeOf(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return parseIsoTime(it->get<std::string>());
}

}  // namespace

SyncStore::SyncStore(Database& db) : _db(db) {
  Database::Transaction tx(_db);
  // The keys a deletion follows are columns computed from the body (see _addParentKeys):
  // PostgreSQL has them from the start, a SQLite database made before them gets them added.
  _db.exec(std::string("CREATE TABLE IF NOT EXISTS sync_records (account_id TEXT NOT NULL, tbl TEXT NOT NULL,"
                       " rkey TEXT NOT NULL, body TEXT NOT NULL, record_time BIGINT NOT NULL,"
                       " is_deleted BIGINT NOT NULL, changed_at BIGINT NOT NULL, seq BIGINT NOT NULL,") +
           _db.dialect("",
                       " parent_id TEXT GENERATED ALWAYS AS (CASE tbl"
                       " WHEN 'audio_files' THEN body::jsonb ->> 'folderId'"
                       " WHEN 'sentences' THEN body::jsonb ->> 'audioFileId'"
                       " WHEN 'sentence_words' THEN body::jsonb ->> 'sentenceId' END) STORED,"
                       " group_id TEXT GENERATED ALWAYS AS (CASE WHEN tbl IN ('words', 'sentences')"
                       " THEN body::jsonb ->> 'groupId' END) STORED,"
                       " link_word TEXT GENERATED ALWAYS AS (CASE tbl WHEN 'sentence_words'"
                       " THEN body::jsonb ->> 'word' END) STORED,") +
           " PRIMARY KEY (account_id, tbl, rkey));"
           "CREATE TABLE IF NOT EXISTS sync_log (seq " +
           _db.autoIdColumn() +
           ", account_id TEXT NOT NULL,"
           " tbl TEXT NOT NULL, rkey TEXT NOT NULL, changed_at BIGINT NOT NULL, superseded_at BIGINT);"
           "CREATE INDEX IF NOT EXISTS sync_log_by_table ON sync_log (account_id, tbl, changed_at, seq);"
           "CREATE INDEX IF NOT EXISTS sync_log_superseded ON sync_log (superseded_at)"
           " WHERE superseded_at IS NOT NULL;"
           "CREATE INDEX IF NOT EXISTS sync_log_by_key ON sync_log (account_id, tbl, rkey);");
  _addParentKeys();
  // The change clocks and the pull positions are rows, so that every service on the database
  // hands out an account's times from one clock and continues a pull another one began. A database
  // made before the clock was a row starts it at the latest change time: no new change may carry a
  // time that an earlier pull could have reported. Each account's own clock (sync_account_clocks)
  // starts from that one when the account first writes or pulls after it came.
  _db.exec("CREATE TABLE IF NOT EXISTS sync_clock (id BIGINT PRIMARY KEY, last_changed_at BIGINT NOT NULL,"
           " last_reported_at BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS sync_account_clocks (account_id TEXT PRIMARY KEY,"
           " last_changed_at BIGINT NOT NULL, last_reported_at BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS sync_pull_positions (account_id TEXT NOT NULL, position_key TEXT NOT NULL,"
           " changed_at BIGINT NOT NULL, seq BIGINT NOT NULL, made_at BIGINT NOT NULL,"
           " PRIMARY KEY (account_id, position_key));"
           "CREATE INDEX IF NOT EXISTS sync_pull_positions_by_age ON sync_pull_positions (account_id, made_at);"
           "CREATE INDEX IF NOT EXISTS sync_pull_positions_by_time ON sync_pull_positions (made_at);");
  _db.exec("INSERT INTO sync_clock (id, last_changed_at, last_reported_at)"
           " SELECT 1, COALESCE(MAX(changed_at), 0), COALESCE(MAX(changed_at), 0) FROM sync_log WHERE true"
           " ON CONFLICT (id) DO NOTHING");
  tx.commit();
}

// The keys a deletion follows, as indexed columns computed from the body: the folder of an audio
// file, the audio file of a sentence, the sentence of a link (parent_id), the group of a word or
// sentence (group_id) and the word of a link (link_word). A database made before these columns
// existed gets them here; adding a virtual column rewrites nothing, and the indexes are built once.
// On PostgreSQL the table is made with them (stored columns), and only the indexes are made here.
void SyncStore::_addParentKeys() {
  const std::pair<const char*, const char*> columns[] = {
      {"parent_id",
       "CASE tbl WHEN 'audio_files' THEN json_extract(body, '$.folderId')"
       " WHEN 'sentences' THEN json_extract(body, '$.audioFileId')"
       " WHEN 'sentence_words' THEN json_extract(body, '$.sentenceId') END"},
      {"group_id", "CASE WHEN tbl IN ('words', 'sentences') THEN json_extract(body, '$.groupId') END"},
      {"link_word", "CASE tbl WHEN 'sentence_words' THEN json_extract(body, '$.word') END"},
  };
  for (const auto& [name, expression] : columns) {
    bool present = true;
    if (_db.engine() == Engine::sqlite) {
      auto st = _db.prepare("SELECT COUNT(*) FROM pragma_table_xinfo('sync_records') WHERE name = ?");
      st.bind(1, name);
      st.step();
      present = st.integer(0) > 0;
      st.step();
    }
    if (!present)
      _db.exec(std::string("ALTER TABLE sync_records ADD COLUMN ") + name + " TEXT GENERATED ALWAYS AS (" +
               expression + ") VIRTUAL");
    _db.exec(std::string("CREATE INDEX IF NOT EXISTS sync_records_by_") + name + " ON sync_records (account_id, tbl, " +
             name + ") WHERE " + name + " IS NOT NULL");
  }
}

// The change time of a write: this service's clock, but never below the last change time handed
// out nor at or below the latest one a pull reported of the same account, whichever service on the
// database did so. An account's data never meets another's, so the clock is the account's own
// row (an account without one starts from the clock the whole database shared before), changed
// inside the write's transaction, which keeps the account to itself as every pull of it does; the
// change log's number (seq) then orders writes of the same millisecond. Every write of one push
// takes the push's one time.
int64_t SyncStore::_stamp(const std::string& accountId) {
  if (currentBatch && currentBatch->stamp) return *currentBatch->stamp;
  const std::string later = _db.dialect("MAX", "GREATEST");
  auto st = _db.prepare("INSERT INTO sync_account_clocks (account_id, last_changed_at, last_reported_at) SELECT ?1, " +
                        later + "(?2, last_changed_at, last_reported_at + 1), last_reported_at FROM sync_clock"
                        " WHERE id = 1 ON CONFLICT (account_id) DO UPDATE SET last_changed_at = " + later +
                        "(?2, sync_account_clocks.last_changed_at, sync_account_clocks.last_reported_at + 1)"
                        " RETURNING last_changed_at");
  st.bind(1, accountId).bind(2, nowMs());
  if (!st.step()) throw std::runtime_error("the change clock row is missing");
  const int64_t stamp = st.integer(0);
  st.run();
  if (currentBatch) currentBatch->stamp = stamp;
  return stamp;
}

std::optional<SyncStore::Stored> SyncStore::_load(const std::string& accountId, const std::string& table,
                                                  const std::string& key) {
  if (currentBatch) {
    if (const auto it = currentBatch->known.find({table, key}); it != currentBatch->known.end()) {
      if (!it->second) return std::nullopt;
      return _comparable(table, Stored{it->second->body, it->second->timeMs, it->second->deleted});
    }
  }
  auto st = _db.prepare("SELECT body, record_time, is_deleted FROM sync_records WHERE account_id = ? AND tbl = ?"
                        " AND rkey = ?");
  st.bind(1, accountId).bind(2, table).bind(3, key);
  if (!st.step()) return std::nullopt;
  return _comparable(table, Stored{Json::parse(st.text(0)), st.integer(1), st.integer(2) != 0});
}

// A stored record as a pushed change is compared with it, whether it was read now or earlier in
// the same push.
SyncStore::Stored SyncStore::_comparable(const std::string& table, Stored stored) {
  if (const TableSpec* spec = findTable(table); spec && unreadableTime(*spec, stored.body)) {
    // Stored before times were checked: any change pushed now replaces it.
    stored.timeMs = INT64_MIN;
  } else if (spec && spec->kind == TableKind::plain && stored.timeMs > nowMs() + maxStampAheadMs) {
    // Stamped far ahead of this service's time, before such stamps were refused: it would beat
    // every later change for as long as its clock was ahead. Any change pushed now replaces it.
    stored.timeMs = INT64_MIN;
  }
  return stored;
}

void SyncStore::_write(const std::string& accountId, const TableSpec& table, const std::string& key,
                       const Json& body, int64_t timeMs, bool deleted, bool existed) {
  if (currentBatch) {
    _stamp(accountId);
    currentBatch->add(table.name, key, body, timeMs, deleted, existed);
    return;
  }
  const int64_t changedAt = _stamp(accountId);
  if (existed) {
    _db.prepare("UPDATE sync_log SET superseded_at = ? WHERE account_id = ? AND tbl = ? AND rkey = ?"
                " AND superseded_at IS NULL")
        .bind(1, nowMs())
        .bind(2, accountId)
        .bind(3, table.name)
        .bind(4, key)
        .run();
  }
  auto seq = _db.prepare("INSERT INTO sync_log (account_id, tbl, rkey, changed_at) VALUES (?, ?, ?, ?) RETURNING seq");
  seq.bind(1, accountId).bind(2, table.name).bind(3, key).bind(4, changedAt);
  if (!seq.step()) throw std::runtime_error("a change log row was added without its number");
  _db.prepare("INSERT INTO sync_records (account_id, tbl, rkey, body, record_time, is_deleted, changed_at, seq)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(account_id, tbl, rkey) DO UPDATE SET"
              " body = excluded.body, record_time = excluded.record_time, is_deleted = excluded.is_deleted,"
              " changed_at = excluded.changed_at, seq = excluded.seq")
      .bind(1, accountId)
      .bind(2, table.name)
      .bind(3, key)
      .bind(4, body.dump())
      .bind(5, timeMs)
      .bind(6, deleted ? 1 : 0)
      .bind(7, changedAt)
      .bind(8, seq.integer(0))
      .run();
  seq.run();
}

SyncStore::PushResult SyncStore::push(const std::string& accountId, const std::string& tableName,
                                     const Json& records) {
  const TableSpec* table = findTable(tableName);
  if (!table) throw ApiError(400, "UNKNOWN_TABLE", "请求参数错误", "no sync table \"" + tableName + "\"");
  if (!records.is_array()) throw ApiError::badRequest("\"records\" must be a list");
  if (records.size() > maxRecordsPerPush)
    throw ApiError::badRequest("at most " + std::to_string(maxRecordsPerPush) + " records per push");
  // A record that cannot be taken is refused alone, with its reason; the rest of the push is
  // stored, so that one record never stops a device's sync.
  PushResult result;
  std::vector<WireRecord> incoming;
  incoming.reserve(records.size());
  const int64_t latestTaken = nowMs() + maxStampAheadMs;
  for (std::size_t i = 0; i < records.size(); ++i) {
    try {
      WireRecord record = readWireRecord(*table, records[i], i);
      if (table->name == "groups" && record.key == defaultGroup && record.deleted)
        throw ApiError(400, "INVALID_RECORD", "默认分组不能删除",
                       "record " + std::to_string(i) + " of table groups: the group \"default\" cannot be deleted");
      if (table->kind == TableKind::plain && record.timeMs > latestTaken)
        throw ApiError(400, "TIME_AHEAD", "修改时间超前于服务器时间",
                       "record " + std::to_string(i) + " of table " + table->name + ": \"" + table->timeKey +
                           "\" " + formatApiTime(record.timeMs) + " is more than an hour after the service's time " +
                           formatApiTime(nowMs()));
      incoming.push_back(std::move(record));
    } catch (const ApiError& e) {
      result.refused.push_back({i, keyOfRawRecord(*table, records[i]), e.code(), e.userText(), e.what()});
    }
  }

  _deleteSentencesAhead(accountId, table->name, incoming);
  // Pushes and pulls of one account take turns; other accounts' run beside them.
  Database::Transaction tx(_db, {Database::accountKey(accountId)});
  BatchScope batch(accountId);
  _db.prepare("DELETE FROM sync_log WHERE account_id = ? AND superseded_at IS NOT NULL AND superseded_at < ?")
      .bind(1, accountId)
      .bind(2, nowMs() - 2 * supersededKeepMs)
      .run();
  std::vector<std::string> keys;
  for (const auto& record : incoming) keys.push_back(record.key);
  _preload(accountId, table->name, keys);
  for (const auto& record : incoming) _upsert(accountId, *table, record);
  _flush();
  tx.commit();
  result.accepted = incoming.size();
  return result;
}

void SyncStore::_preload(const std::string& accountId, const std::string& table, const std::vector<std::string>& keys) {
  if (!currentBatch || keys.empty()) return;
  auto st = _db.prepare("SELECT rkey, body, record_time, is_deleted FROM sync_records WHERE account_id = ?1"
                        " AND tbl = ?2 AND rkey " + inJsonList(_db, "?3"));
  st.bind(1, accountId).bind(2, table).bind(3, Json(keys).dump());
  std::map<std::pair<std::string, std::string>, std::optional<KnownRecord>> found;
  for (const auto& key : keys) found[{table, key}] = std::nullopt;
  while (st.step()) found[{table, st.text(0)}] = KnownRecord{Json::parse(st.text(1)), st.integer(2), st.integer(3) != 0};
  // What the push itself wrote stays as it wrote it.
  for (auto& entry : found) currentBatch->known.insert(std::move(entry));
}

// Three statements for all the writes so far: the log rows they replace marked, their new log
// rows, their records.
void SyncStore::_flush() {
  if (!currentBatch || currentBatch->writes.empty()) return;
  PushBatch& batch = *currentBatch;
  const std::string& accountId = batch.accountId;
  const bool sqlite = _db.engine() == Engine::sqlite;
  std::map<std::string, Json> replaced;  // table -> keys
  Json logRows = Json::array();
  for (const auto& write : batch.writes) {
    if (write.existed) replaced[write.table].push_back(write.key);
    logRows.push_back(Json::array({write.table, write.key}));
  }
  for (const auto& [table, keys] : replaced) {
    _db.prepare("UPDATE sync_log SET superseded_at = ?3 WHERE account_id = ?1 AND tbl = ?4 AND rkey " +
                inJsonList(_db, "?2") + " AND superseded_at IS NULL")
        .bind(1, accountId)
        .bind(2, keys.dump())
        .bind(3, nowMs())
        .bind(4, table)
        .run();
  }
  std::map<std::pair<std::string, std::string>, int64_t> seqs;
  {
    auto st = _db.prepare(
        sqlite ? "INSERT INTO sync_log (account_id, tbl, rkey, changed_at) SELECT ?1, json_extract(value, '$[0]'),"
                 " json_extract(value, '$[1]'), ?2 FROM json_each(?3) ORDER BY CAST(key AS INTEGER)"
                 " RETURNING seq, tbl, rkey"
               : "INSERT INTO sync_log (account_id, tbl, rkey, changed_at) SELECT ?1, e.v ->> 0, e.v ->> 1, ?2"
                 " FROM jsonb_array_elements(?3::jsonb) WITH ORDINALITY AS e(v, n) ORDER BY e.n"
                 " RETURNING seq, tbl, rkey");
    st.bind(1, accountId).bind(2, *batch.stamp).bind(3, logRows.dump());
    while (st.step()) seqs[{st.text(1), st.text(2)}] = st.integer(0);
  }
  Json rows = Json::array();
  for (const auto& write : batch.writes) {
    const auto seq = seqs.find({write.table, write.key});
    if (seq == seqs.end()) throw std::runtime_error("a change log row was added without its number");
    rows.push_back(
        Json::array({write.table, write.key, write.body.dump(), write.timeMs, write.deleted ? 1 : 0, seq->second}));
  }
  _db.prepare(std::string("INSERT INTO sync_records (account_id, tbl, rkey, body, record_time, is_deleted, changed_at,"
                          " seq) ") +
              (sqlite ? "SELECT ?1, json_extract(value, '$[0]'), json_extract(value, '$[1]'),"
                        " json_extract(value, '$[2]'), json_extract(value, '$[3]'), json_extract(value, '$[4]'), ?2,"
                        " json_extract(value, '$[5]') FROM json_each(?3) WHERE true"
                      : "SELECT ?1, e.v ->> 0, e.v ->> 1, e.v ->> 2, (e.v ->> 3)::bigint, (e.v ->> 4)::bigint, ?2,"
                        " (e.v ->> 5)::bigint FROM jsonb_array_elements(?3::jsonb) AS e(v)") +
              " ON CONFLICT(account_id, tbl, rkey) DO UPDATE SET body = excluded.body,"
              " record_time = excluded.record_time, is_deleted = excluded.is_deleted,"
              " changed_at = excluded.changed_at, seq = excluded.seq")
      .bind(1, accountId)
      .bind(2, *batch.stamp)
      .bind(3, rows.dump())
      .run();
  batch.writes.clear();
  batch.pending.clear();
}

void SyncStore::_deleteSentencesAhead(const std::string& accountId, const std::string& table,
                                      const std::vector<WireRecord>& incoming) {
  if (table != "folders" && table != "audio_files") return;
  std::vector<std::pair<std::string, int64_t>> files;  // and the time their sentences are deleted at
  {
    Database::Transaction tx(_db, {Database::accountKey(accountId)});
    for (const auto& record : incoming) {
      if (!record.deleted) continue;
      const auto stored = _load(accountId, table, record.key);
      if (!stored || stored->deleted) continue;
      if (table == "audio_files") {
        files.emplace_back(record.key, record.timeMs);
        continue;
      }
      auto st = _db.prepare("SELECT rkey, record_time FROM sync_records WHERE account_id = ? AND tbl = 'audio_files'"
                            " AND parent_id = ? AND parent_id IS NOT NULL AND is_deleted = 0");
      st.bind(1, accountId).bind(2, record.key);
      while (st.step()) files.emplace_back(st.text(0), std::max(st.integer(1), record.timeMs));
    }
  }
  for (const auto& [file, atMs] : files) {
    // The file's live sentences, listed once; each part reads its records afresh by key. (Asking
    // for the next live ones part by part would walk past all those already deleted each time.)
    std::vector<std::string> sentences;
    {
      Database::Transaction tx(_db, {Database::accountKey(accountId)});
      auto st = _db.prepare("SELECT rkey FROM sync_records WHERE account_id = ? AND tbl = 'sentences'"
                            " AND parent_id = ? AND parent_id IS NOT NULL AND is_deleted = 0");
      st.bind(1, accountId).bind(2, file);
      while (st.step()) sentences.push_back(st.text(0));
    }
    if (_db.engine() == Engine::postgresql && sentences.size() > 4 * sentencesPerDeletion) {
      // The parts look their rows up by lists of keys. Planned with the statistics of a table that
      // has just grown by as many rows (they are renewed a minute or more later), such a look-up
      // walks all of the account's rows of the table, for every part: a file of 40,000 sentences
      // took 34 s so. Statistics made now keep each look-up to its keys.
      Database::Transaction tx(_db, {});
      _db.exec("ANALYZE sync_log, sync_records");
      tx.commit();
    }
    for (std::size_t start = 0; start < sentences.size(); start += sentencesPerDeletion) {
      const std::vector<std::string> part(
          sentences.begin() + static_cast<std::ptrdiff_t>(start),
          sentences.begin() + static_cast<std::ptrdiff_t>(std::min(sentences.size(), start + sentencesPerDeletion)));
      Database::Transaction tx(_db, {Database::accountKey(accountId)});
      BatchScope batch(accountId);
      _preload(accountId, "sentences", part);
      // _markDeleted passes over those deleted meanwhile.
      for (const auto& sentence : part) _markDeleted(accountId, "sentences", sentence, atMs, false);
      _removeLinksOf(accountId, part);
      _flush();
      tx.commit();
    }
  }
}

void SyncStore::_upsert(const std::string& accountId, const TableSpec& table, const WireRecord& pushed) {
  const WireRecord record = _placedUnderLiveParents(accountId, table, pushed);
  const bool link = table.name == "sentence_words";
  const auto stored = _load(accountId, table.name, record.key);
  // Review log entries are only ever added: one that arrives deleted is not stored.
  if (!stored && table.name == "review_histories" && record.deleted) return;
  if (!stored) {
    // A link pushed by a device that has not pulled the deletion of its sentence or word is kept
    // hidden, as the deletion's own links are: that device drops it when it pulls the deletion.
    if (link && _linksADeletedRecord(accountId, record.body)) _writeHidden(accountId, table, record);
    else _write(accountId, table, record.key, record.body, record.timeMs, record.deleted, false);
    return;
  }
  Json result;
  if (table.kind == TableKind::addOnly) {
    if (link) {
      // A hidden link is shown again when it is pushed once its word is back.
      if (stored->deleted && !_linksADeletedRecord(accountId, stored->body))
        _write(accountId, table, record.key, stored->body, stored->timeMs, false, true);
    }
    // A review log entry is history: once stored it never changes, and a deletion pushed for it
    // changes nothing.
    return;
  }
  if (table.name == "words") {
    // A word is keyed by its text and may be captured again after its removal: of its changes,
    // deletions included, the one with the later time wins whatever the order they arrive in (on
    // equal times the pushed one). An older removal pushed late neither deletes a later capture nor
    // lowers the time of a later removal.
    result = record.timeMs >= stored->timeMs ? record.body : stored->body;
  } else {
    // Every other key is an id that no device makes twice. A deleted record stays deleted: a later
    // change of it comes from a device that has not pulled the deletion yet, which drops its copy,
    // with the links and sentences hanging on it, when it does; bringing the record back would
    // leave those dependants gone everywhere but on that device. For the same reason a deletion
    // wins over a live record whatever its time (the device that pushed it has dropped the record).
    if (stored->deleted) result = stored->body;
    else result = record.deleted || record.timeMs >= stored->timeMs ? record.body : stored->body;
  }
  if (result == stored->body) {
    // The push lost: the record gets a new log row as it is, so that the device that pushed it
    // (which counts its change as sent) pulls the kept one in this very run, whatever its
    // watermark, and ends where every other device does.
    if (record.body != stored->body)
      _write(accountId, table, record.key, stored->body, stored->timeMs, stored->deleted, true);
    // A device drops a word's links when it marks the word deleted, before it pushes; when the
    // deletion loses, the word stays with its links, and that device pulls them again with it.
    if (table.name == "words" && record.deleted && !stored->deleted) _listLinksOfWordAgain(accountId, record.key, false);
    return;
  }
  const bool deleted = result.contains("isDeleted") && result["isDeleted"].get<bool>();
  const int64_t timeMs = timeOf(result, table.timeKey).value_or(stored->timeMs);
  _write(accountId, table, record.key, result, timeMs, deleted, true);
  if (deleted && !stored->deleted) _cascade(accountId, table.name, record.key, timeMs);
  if (!deleted && stored->deleted && table.name == "words") _showLinksOfWord(accountId, record.key);
}

// A device that has not pulled a deletion yet may still make records inside the deleted one: a file
// imported into a deleted folder, a sentence of a deleted file, a rating of a word whose group was
// deleted. A file or sentence goes with its deleted parent (it arrives as a deletion mark, at the
// later of its own time and the parent's), as the device itself drops it when it pulls the parent's
// deletion; a word or sentence of a deleted group goes to "default" with what was pushed, as the
// group's other members did.
WireRecord SyncStore::_placedUnderLiveParents(const std::string& accountId, const TableSpec& table,
                                              const WireRecord& record) {
  if (record.deleted) return record;
  WireRecord placed = record;
  const char* parentTable = table.name == "audio_files" ? "folders" : table.name == "sentences" ? "audio_files" : nullptr;
  const char* parentField = table.name == "audio_files" ? "folderId" : "audioFileId";
  if (parentTable) {
    const auto it = record.body.find(parentField);
    if (it != record.body.end() && it->is_string()) {
      if (const auto parent = _load(accountId, parentTable, it->get<std::string>()); parent && parent->deleted) {
        placed.timeMs = std::max(record.timeMs, parent->timeMs);
        placed.body["isDeleted"] = true;
        placed.body["updatedAt"] = formatApiTime(placed.timeMs);
        placed.deleted = true;
        return placed;
      }
    }
  }
  if (table.name == "words" || table.name == "sentences") {
    const auto it = record.body.find("groupId");
    if (it != record.body.end() && it->is_string() && *it != defaultGroup) {
      if (const auto group = _load(accountId, "groups", it->get<std::string>()); group && group->deleted)
        placed.body["groupId"] = defaultGroup;
    }
  }
  return placed;
}

bool SyncStore::_linksADeletedRecord(const std::string& accountId, const Json& link) {
  auto deleted = [&](const char* table, const char* field) {
    const auto stored = _load(accountId, table, link.value(field, ""));
    return stored && stored->deleted;
  };
  return deleted("sentences", "sentenceId") || deleted("words", "word");
}

void SyncStore::_writeHidden(const std::string& accountId, const TableSpec& table, const WireRecord& record) {
  _flush();
  if (currentBatch) currentBatch->known[{table.name, record.key}] = KnownRecord{record.body, record.timeMs, true};
  _db.prepare("INSERT INTO sync_records (account_id, tbl, rkey, body, record_time, is_deleted, changed_at, seq)"
              " VALUES (?, ?, ?, ?, ?, 1, 0, 0)")
      .bind(1, accountId)
      .bind(2, table.name)
      .bind(3, record.key)
      .bind(4, record.body.dump())
      .bind(5, record.timeMs)
      .run();
}

// A deleted word's links stay, hidden: no pull lists them. The word comes back when a device that
// had not pulled its deletion pushes a later change (a rating), and that device still holds the
// links; so they come back with it, each with a new log row, and every device ends with them.
void SyncStore::_hideLinksOfWord(const std::string& accountId, const std::string& word) {
  const auto linkKeys = _linkKeys(accountId, "link_word", {word});
  if (linkKeys.empty()) return;
  const std::string keys = Json(linkKeys).dump();
  if (currentBatch)
    for (const auto& key : linkKeys) currentBatch->known.erase({"sentence_words", key});
  _db.prepare("DELETE FROM sync_log" + _linkRowsIn()).bind(1, accountId).bind(2, keys).run();
  _db.prepare("UPDATE sync_records SET is_deleted = 1" + _linkRowsIn()).bind(1, accountId).bind(2, keys).run();
}

void SyncStore::_showLinksOfWord(const std::string& accountId, const std::string& word) {
  _listLinksOfWordAgain(accountId, word, true);
}

// The word's links of live sentences, hidden ones or listed ones, each live with a new log row.
void SyncStore::_listLinksOfWordAgain(const std::string& accountId, const std::string& word, bool hidden) {
  _flush();
  const TableSpec* links = findTable("sentence_words");
  std::vector<std::pair<std::string, Json>> found;
  auto st = _db.prepare(
      "SELECT l.rkey, l.body FROM sync_records l JOIN sync_records s ON s.account_id = l.account_id"
      " AND s.tbl = 'sentences' AND s.rkey = l.parent_id AND s.is_deleted = 0"
      " WHERE l.account_id = ? AND l.tbl = 'sentence_words' AND l.link_word = ? AND l.is_deleted = ?");
  st.bind(1, accountId).bind(2, word).bind(3, hidden ? 1 : 0);
  while (st.step()) found.emplace_back(st.text(0), Json::parse(st.text(1)));
  for (const auto& [key, body] : found)
    _write(accountId, *links, key, body, timeOf(body, links->timeKey).value_or(0), false, true);
}

void SyncStore::_cascade(const std::string& accountId, const std::string& table, const std::string& key,
                         int64_t atMs) {
  _flush();
  // Each lookup below goes through an index on the key it follows, so a deletion costs in
  // proportion to what it removes, not to what the account holds. The records come with their
  // keys, so that the push does not look them up one by one.
  auto keysWhere = [&](const std::string& childTable, const char* column, const std::string& value) {
    std::vector<std::string> keys;
    auto st = _db.prepare(std::string("SELECT rkey, body, record_time FROM sync_records WHERE account_id = ? AND tbl = ?"
                                      " AND ") + column + " = ? AND is_deleted = 0");
    st.bind(1, accountId).bind(2, childTable).bind(3, value);
    while (st.step()) {
      keys.push_back(st.text(0));
      if (currentBatch)
        currentBatch->known.try_emplace({childTable, st.text(0)},
                                        KnownRecord{Json::parse(st.text(1)), st.integer(2), false});
    }
    return keys;
  };
  if (table == "folders") {
    for (const auto& file : keysWhere("audio_files", "parent_id", key))
      _markDeleted(accountId, "audio_files", file, atMs);
  } else if (table == "audio_files") {
    const auto sentences = keysWhere("sentences", "parent_id", key);
    for (const auto& sentence : sentences) _markDeleted(accountId, "sentences", sentence, atMs, false);
    _removeLinksOf(accountId, sentences);
  } else if (table == "sentences") {
    _removeLinksOf(accountId, {key});
  } else if (table == "words") {
    _hideLinksOfWord(accountId, key);
  } else if (table == "groups") {
    for (const auto& word : keysWhere("words", "group_id", key)) _moveToDefaultGroup(accountId, "words", word, atMs);
    for (const auto& sentence : keysWhere("sentences", "group_id", key))
      _moveToDefaultGroup(accountId, "sentences", sentence, atMs);
  }
}

void SyncStore::_markDeleted(const std::string& accountId, const std::string& tableName, const std::string& key,
                             int64_t atMs, bool cascade) {
  const TableSpec* table = findTable(tableName);
  auto stored = _load(accountId, tableName, key);
  if (!stored || stored->deleted) return;
  Json body = stored->body;
  body["isDeleted"] = true;
  const int64_t timeMs = std::max(stored->timeMs, atMs);
  body["updatedAt"] = formatApiTime(timeMs);
  _write(accountId, *table, key, body, timeMs, true, true);
  if (cascade) _cascade(accountId, tableName, key, timeMs);
}

// The links of the given sentences.
void SyncStore::_removeLinksOf(const std::string& accountId, const std::vector<std::string>& sentenceKeys) {
  _removeLinkRows(accountId, _linkKeys(accountId, "parent_id", sentenceKeys));
}

// The keys of the links whose column (parent_id or link_word) holds one of the values, each value
// looked up through the column's index. The rows are then changed by these keys alone: a statement
// that finds them through a join of the log and the records may be planned as a walk over all of
// an account's links, which on PostgreSQL, before its statistics catch up with a fast-growing
// table, took seconds and held every service of the database that long.
std::vector<std::string> SyncStore::_linkKeys(const std::string& accountId, const char* column,
                                              const std::vector<std::string>& values) {
  _flush();
  std::vector<std::string> keys;
  if (values.empty()) return keys;
  // One statement for all the values; the column's own condition lets it use its index.
  auto st = _db.prepare(std::string("SELECT rkey FROM sync_records WHERE account_id = ?1 AND tbl = 'sentence_words' AND ") +
                        column + " IS NOT NULL AND " + column + " " + inJsonList(_db, "?2"));
  st.bind(1, accountId).bind(2, Json(values).dump());
  while (st.step()) keys.push_back(st.text(0));
  return keys;
}

// " WHERE ..." matching the links of ?1 whose keys are in the JSON list ?2.
std::string SyncStore::_linkRowsIn() const {
  return std::string(" WHERE account_id = ?1 AND tbl = 'sentence_words' AND rkey ") +
         _db.dialect("IN (SELECT value FROM json_each(?2))", "= ANY (ARRAY(SELECT jsonb_array_elements_text(?2::jsonb)))");
}

void SyncStore::_removeLinkRows(const std::string& accountId, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  _flush();
  if (currentBatch)
    for (const auto& key : keys) currentBatch->known[{"sentence_words", key}] = std::nullopt;
  const std::string list = Json(keys).dump();
  _db.prepare("DELETE FROM sync_log" + _linkRowsIn()).bind(1, accountId).bind(2, list).run();
  _db.prepare("DELETE FROM sync_records" + _linkRowsIn()).bind(1, accountId).bind(2, list).run();
}

void SyncStore::_moveToDefaultGroup(const std::string& accountId, const std::string& tableName,
                                   const std::string& key, int64_t atMs) {
  const TableSpec* table = findTable(tableName);
  auto stored = _load(accountId, tableName, key);
  if (!stored || stored->deleted) return;
  // Only the group changes; the schedule (interval, easeFactor, nextReview) stays as it is.
  Json body = stored->body;
  body["groupId"] = defaultGroup;
  const int64_t timeMs = std::max(stored->timeMs, atMs);
  body["updatedAt"] = formatApiTime(timeMs);
  _write(accountId, *table, key, body, timeMs, false, true);
}

std::string SyncStore::_positionKey(const PullRequest& request, int64_t offset) {
  return request.deviceId + '\n' + request.table + '\n' +
         (request.lastSyncAtMs ? std::to_string(*request.lastSyncAtMs) : "null") + '\n' + std::to_string(offset);
}

Json SyncStore::pull(const std::string& accountId, const PullRequest& request) {
  const TableSpec* table = findTable(request.table);
  if (!table)
    throw ApiError(400, "UNKNOWN_TABLE", "请求参数错误", "no sync table \"" + request.table + "\"");
  // Pulls and pushes of one account take turns: a pull reports only what is committed, and a
  // later write of the account is stamped after what it reported.
  Database::Transaction tx(_db, {Database::accountKey(accountId)});
  const int64_t now = nowMs();
  std::optional<PullCursor> cursor;
  if (request.offset > 0) {
    auto st = _db.prepare("DELETE FROM sync_pull_positions WHERE account_id = ? AND position_key = ?"
                          " RETURNING changed_at, seq, made_at");
    st.bind(1, accountId).bind(2, _positionKey(request, request.offset));
    if (st.step() && st.integer(2) >= now - cursorKeepMs) cursor = PullCursor{st.integer(0), st.integer(1), st.integer(2)};
    st.run();
  }
  // The page after the one this device was given continues after its last row; rows only ever
  // join at the end, so nothing is skipped. Without a position (the first page, or one that is
  // gone) the page starts at the watermark again: counting rows would skip those that moved or
  // left since the pages before, and the client takes a record twice without harm.
  Statement st = _db.prepare(
      std::string("SELECT l.changed_at, l.seq, r.body FROM sync_log l JOIN sync_records r ON r.account_id = l.account_id"
                  " AND r.tbl = l.tbl AND r.rkey = l.rkey WHERE l.account_id = ?1 AND l.tbl = ?2 AND l.changed_at > ?3"
                  " AND l.superseded_at IS NULL") +
      (cursor ? " AND (l.changed_at, l.seq) > (?5, ?6)" : "") + " ORDER BY l.changed_at, l.seq LIMIT ?4");
  st.bind(1, accountId).bind(2, request.table).bind(3, request.lastSyncAtMs.value_or(INT64_MIN)).bind(4, request.limit + 1);
  if (cursor) st.bind(5, cursor->changedAt).bind(6, cursor->seq);

  Json records = Json::array();
  int64_t maxChangedAt = INT64_MIN;
  PullCursor last{};
  bool hasMore = false;
  std::size_t pageBytes = 0;
  while (st.step()) {
    if (static_cast<int64_t>(records.size()) == request.limit || pageBytes >= maxPullPageBytes) {
      hasMore = true;
      break;
    }
    last = PullCursor{st.integer(0), st.integer(1), now};
    maxChangedAt = std::max(maxChangedAt, last.changedAt);
    Json record = Json::parse(st.text(2));
    if (const char* bad = unreadableTime(*table, record)) {
      // A client could not read it and would stop its whole pull; it is left out until a push
      // replaces it.
      std::cerr << "[Sync] a pull of " << request.table << " leaves out a stored record whose \"" << bad
                << "\" is not a time the service takes" << std::endl;
      continue;
    }
    pageBytes += st.text(2).size();
    records.push_back(std::move(record));
  }
  if (hasMore) _keepPositions(accountId, request, static_cast<int64_t>(records.size()), last);
  Json out;
  out["records"] = std::move(records);
  out["hasMore"] = hasMore;
  if (maxChangedAt != INT64_MIN) {
    out["maxUpdatedAt"] = formatApiTime(maxChangedAt);
    const std::string later = _db.dialect("MAX", "GREATEST");
    _db.prepare("INSERT INTO sync_account_clocks (account_id, last_changed_at, last_reported_at) SELECT ?1,"
                " last_changed_at, " + later + "(last_reported_at, ?2) FROM sync_clock WHERE id = 1"
                " ON CONFLICT (account_id) DO UPDATE SET last_reported_at = " + later +
                "(sync_account_clocks.last_reported_at, ?2)")
        .bind(1, accountId)
        .bind(2, maxChangedAt)
        .run();
  }
  tx.commit();
  return out;
}

// The next page is asked for after the rows this one held; a client that counts whole pages asks
// after the limit instead, so a page ended early by its size is found either way. An account past
// its share of positions loses its own oldest, never another account's.
void SyncStore::_keepPositions(const std::string& accountId, const PullRequest& request, int64_t pageRows,
                               const PullCursor& last) {
  for (const int64_t next : {request.offset + pageRows, request.offset + request.limit}) {
    _db.prepare("INSERT INTO sync_pull_positions (account_id, position_key, changed_at, seq, made_at)"
                " VALUES (?, ?, ?, ?, ?) ON CONFLICT (account_id, position_key) DO UPDATE SET"
                " changed_at = excluded.changed_at, seq = excluded.seq, made_at = excluded.made_at")
        .bind(1, accountId)
        .bind(2, _positionKey(request, next))
        .bind(3, last.changedAt)
        .bind(4, last.seq)
        .bind(5, last.madeAt)
        .run();
  }
  auto count = _db.prepare("SELECT COUNT(*) FROM sync_pull_positions WHERE account_id = ?");
  count.bind(1, accountId);
  count.step();
  const int64_t over = count.integer(0) - maxPositionsPerAccount;
  count.step();
  if (over <= 0) return;
  _db.prepare("DELETE FROM sync_pull_positions WHERE account_id = ?1 AND position_key IN (SELECT position_key"
              " FROM sync_pull_positions WHERE account_id = ?1 ORDER BY made_at, position_key LIMIT ?2)")
      .bind(1, accountId)
      .bind(2, over)
      .run();
}

SyncStore::Swept SyncStore::sweep() {
  Database::Transaction tx(_db);
  const int64_t now = nowMs();
  Swept swept;
  // No pull reads a superseded row: a page goes on after a position, or starts at its watermark.
  // A bounded number a round, as for the marks below: the round holds every account's writes.
  _db.prepare("DELETE FROM sync_log WHERE seq IN (SELECT seq FROM sync_log WHERE superseded_at IS NOT NULL LIMIT ?)")
      .bind(1, int64_t{maxLogRowsPerSweep})
      .run();
  swept.logRows = _db.changes();
  _db.prepare("DELETE FROM sync_pull_positions WHERE made_at < ?").bind(1, now - cursorKeepMs).run();
  swept.positions = _db.changes();
  // Deletion marks that nothing needs any more: a sentence's whose file is deleted too (every
  // device drops the sentence with the file's deletion, and a sentence pushed again is marked
  // again under that file), and a hidden link's whose sentence is deleted (it is never shown
  // again). The marks that keep a record deleted, and those of words, which may come back, stay.
  // A round takes a bounded number, so that it holds the database only briefly.
  std::vector<std::pair<std::string, std::string>> marks;
  auto st = _db.prepare(
      "SELECT c.account_id, c.tbl, c.rkey FROM sync_records c JOIN sync_records p ON p.account_id = c.account_id"
      " AND p.tbl = CASE c.tbl WHEN 'sentences' THEN 'audio_files' ELSE 'sentences' END AND p.rkey = c.parent_id"
      " AND p.is_deleted = 1 WHERE c.tbl IN ('sentences', 'sentence_words') AND c.is_deleted = 1 LIMIT ?");
  st.bind(1, int64_t{maxMarksPerSweep});
  std::vector<std::array<std::string, 3>> keys;
  while (st.step()) keys.push_back({st.text(0), st.text(1), st.text(2)});
  for (const auto& [account, tbl, key] : keys) {
    for (const char* table : {"sync_log", "sync_records"}) {
      _db.prepare(std::string("DELETE FROM ") + table + " WHERE account_id = ? AND tbl = ? AND rkey = ?")
          .bind(1, account)
          .bind(2, tbl)
          .bind(3, key)
          .run();
    }
    ++swept.deletionMarks;
  }
  tx.commit();
  return swept;
}

}  // namespace sonavi::service
