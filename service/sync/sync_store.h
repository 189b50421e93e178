// Synchronised records, per account and table.
//
// Every accepted change gets a change time and a row in a change log; a pull lists the log rows
// changed after "lastSyncAt" in log order, each with the record's current state, and reports as
// "maxUpdatedAt" the latest change time on the page. The change time is a time, as clients keep it
// and send it back; it comes from the clock of the service that takes the push, but through the
// account's row of the database (sync_account_clocks) that every service on it shares: it never
// goes below one already handed out, and never to or below one already reported, so nothing
// changed later, at whichever service, can hide behind a watermark. The pushes and pulls of one
// account take turns (they keep the account's key), those of different accounts run side by side:
// an account's pull sees only its own records. Writes of the same millisecond are ordered by the
// log's number, which the database hands out (a sequence on PostgreSQL), one transaction of the
// account at a time; all the records of one push take one change time and go to the database in a
// few statements.
//
// The client pages with a fixed "lastSyncAt" and a growing offset. The service keeps, per account
// and device, where each page ended (a row of sync_pull_positions, for an hour; an account holds a
// bounded number and past it loses its own oldest, never another account's) and continues the next
// page after that log row, at whichever service the next page is asked of, so a pull costs the same
// per page however deep it goes, and a record changed while the pull runs (it gets a new log row at
// the end) is never skipped. Without such a position (it expired or was evicted) the page starts
// again at the watermark: the client gets records twice, which its merge takes without harm, and
// skips none. A changed record's old log row is marked superseded; no pull reads it, and the
// service's sweep (sweep(), on a timer of its own) drops such rows, expired positions and the
// deletion marks no device needs (a sentence's under a deleted file, a hidden link's under a
// deleted sentence).
//
// Conflicting pushes of one record: per record the latest change wins, whole.
// - words, folders, audio_files, groups, sentences: the record with the later "updatedAt" is kept
//   whole, its review schedule (interval, easeFactor, nextReview) included; on equal times the
//   pushed one replaces the stored one. The clients keep the newer copy whole in the same way, so
//   every device ends with the schedule of the latest rating.
// - words are keyed by their text: deletions follow the same rule (a later capture outlives an
//   older removal pushed late, and an older removal never lowers the time of a later one).
// - folders, audio_files, groups, sentences have ids that no device makes twice: a pushed deletion
//   wins whatever its time, as it does on every client that pulls it, and a deleted record stays
//   deleted whatever is pushed later (it comes from a device that has not pulled the deletion yet).
// - sentence_words, review_histories: stored once; a later push of the same key changes nothing,
//   a deletion pushed for one included.
// A deletion removes the dependants with it, as the clients do: a folder's audio files, a file's
// sentences, and a sentence's links (removed). A word's links are hidden instead: no pull lists
// them, and they come back, each with a new log row, when the word comes back (a later change
// from a device that had not pulled the deletion, which still holds them) or when one is pushed
// again while the word is live; links whose sentence is deleted stay hidden. A link pushed after
// its sentence's or word's deletion (by a device that has not pulled it yet) is hidden as well. The review log is history: no deletion marks or removes its
// entries.
// What a device that has not pulled a deletion yet makes inside the deleted record goes with it: an
// audio file pushed into a deleted folder, or a sentence of a deleted file, is kept as a deletion
// mark; a word or sentence pushed into a deleted group goes to "default".
// Groups: a pushed deletion of the group "default" is refused. A deleted group's words
// and sentences are kept and move to "default": "groupId" becomes "default", "updatedAt" the later
// of their own and the deletion's, their schedules stay as they are, and each gets a new log row so
// that every device pulls the move.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "http/json_fields.h"
#include "sync/sync_tables.h"

namespace sonavi::service {

struct PullRequest {
  std::string deviceId;  // pages are continued per device
  std::string table;
  std::optional<int64_t> lastSyncAtMs;
  int64_t offset = 0;
  int64_t limit = 50;
};

class SyncStore {
 public:
  explicit SyncStore(Database& db);

  // A record of a push that was not taken: its place in the push, its key as far as it could be
  // read, and why (a code, the user's text, a developer's text).
  struct Refusal {
    std::size_t index;
    std::string key;
    std::string code;
    std::string userText;
    std::string detail;
  };
  struct PushResult {
    std::size_t accepted = 0;
    std::vector<Refusal> refused;
  };
  // How far after the service's own time a change time may be: clients stamp in the service's
  // time (their clock corrected by the offset every answer tells), so a stamp further ahead
  // comes from a clock that was off before the device ever talked to the service.
  static constexpr int64_t maxStampAheadMs = 60 * 60 * 1000;

  // Validates every record first and stores the ones that fit in one transaction; each one that
  // does not (a bad field, a text over its limit, a deletion of "default", a change time far
  // ahead of the service's) is refused alone and named in the result.
  PushResult push(const std::string& accountId, const std::string& table, const Json& records);
  // {"records", "hasMore", "maxUpdatedAt"}; "maxUpdatedAt" is left out of a page without records.
  Json pull(const std::string& accountId, const PullRequest& request);

  struct Swept {
    int logRows = 0;
    int positions = 0;
    int deletionMarks = 0;
  };
  // Drops superseded log rows, expired pull positions and deletion marks nothing needs any more.
  Swept sweep();

 private:
  struct Stored {
    Json body;
    int64_t timeMs;
    bool deleted;
  };
  std::optional<Stored> _load(const std::string& accountId, const std::string& table, const std::string& key);
  static Stored _comparable(const std::string& table, Stored stored);
  void _write(const std::string& accountId, const TableSpec& table, const std::string& key, const Json& body,
              int64_t timeMs, bool deleted, bool existed);
  void _upsert(const std::string& accountId, const TableSpec& table, const WireRecord& record);
  // The record as it is kept when its folder, file or group is deleted.
  WireRecord _placedUnderLiveParents(const std::string& accountId, const TableSpec& table, const WireRecord& record);
  void _cascade(const std::string& accountId, const std::string& table, const std::string& key, int64_t atMs);
  // Marks a record deleted; with cascade, also what hangs on it.
  void _markDeleted(const std::string& accountId, const std::string& table, const std::string& key, int64_t atMs,
                    bool cascade = true);
  void _moveToDefaultGroup(const std::string& accountId, const std::string& table, const std::string& key,
                           int64_t atMs);
  void _addParentKeys();
  void _hideLinksOfWord(const std::string& accountId, const std::string& word);
  std::vector<std::string> _linkKeys(const std::string& accountId, const char* column,
                                     const std::vector<std::string>& values);
  std::string _linkRowsIn() const;
  void _removeLinkRows(const std::string& accountId, const std::vector<std::string>& keys);
  void _showLinksOfWord(const std::string& accountId, const std::string& word);
  // The word's links of live sentences get new log rows, live: the hidden ones (the word is back)
  // or the listed ones (its deletion lost, and the device that pushed it has dropped them).
  void _listLinksOfWordAgain(const std::string& accountId, const std::string& word, bool hidden);
  // True when the link's sentence or word is stored and deleted.
  bool _linksADeletedRecord(const std::string& accountId, const Json& link);
  // Stored without a log row: no pull lists it.
  void _writeHidden(const std::string& accountId, const TableSpec& table, const WireRecord& record);
  void _removeLinksOf(const std::string& accountId, const std::vector<std::string>& sentenceKeys);
  int64_t _stamp(const std::string& accountId);
  // The writes of a push go to the database together; a look-up that the database answers
  // (rather than the push's own writes) sends them first.
  void _flush();
  // The records of these keys as stored, read at once for the push that looks them up one by one.
  void _preload(const std::string& accountId, const std::string& table, const std::vector<std::string>& keys);
  // The sentences of the audio files the push deletes (itself or through their folder), removed
  // in transactions of their own before the push's, so that no other call waits for all of them.
  void _deleteSentencesAhead(const std::string& accountId, const std::string& table,
                             const std::vector<WireRecord>& incoming);
  static std::string _positionKey(const PullRequest& request, int64_t offset);

  // Where the next page of a pull continues: after the last log row of the page before. Kept as a
  // row of sync_pull_positions, so a pull may go on at any service on the database.
  struct PullCursor {
    int64_t changedAt;
    int64_t seq;
    int64_t madeAt;
  };
  void _keepPositions(const std::string& accountId, const PullRequest& request, int64_t pageRows,
                      const PullCursor& last);

  Database& _db;
};

}  // namespace sonavi::service
