/*
 * Translates the synchronised record types to JSON objects for a push and back from the objects of
 * a pulled page. Going out, each toWire overload copies a record into a fresh object. Coming in,
 * each reader takes the key first and, for a deletion, stops there with no record; otherwise it
 * reads the fields one by one into a new record and attaches that last. A field of the wrong shape
 * ends the read by an exception, so the caller never gets a half-filled record. Nothing here
 * touches storage.
 */
#include "services/sync/sync_wire.h"

#include "utils/json_fields.h"

namespace sonavi::sync_wire {

namespace jf = json_fields;

namespace {

// QString holds UTF-16, while the JSON library expects UTF-8 in its strings; toStdString makes
// that conversion.
std::string str(const QString& s) { return s.toStdString(); }
std::string apiTime(const DateTime& t) { return AppDateUtils::toApiString(t).toStdString(); }

// An absent key and an explicit null look the same to callers, since both give a null value. The
// shared null is static because the result is a reference; otherwise the reference refers into the
// object passed in, which has to outlive it.
const Json& field(const Json& o, const char* key) {
  static const Json null;
  auto it = o.find(key);
  return it == o.end() ? null : *it;
}

// A JSON number (an integer is accepted too).
double number(const Json& o, const char* key) {
  // Absent and null end up here as a null value, which is not a number, so the field is mandatory:
  // 3 reads as 3.0, but null or "3" is a type error.
  const Json& v = field(o, key);
  if (!v.is_number()) jf::typeError(v, "num", key);
  return v.get<double>();
}

std::int64_t integerOr(const Json& o, const char* key, std::int64_t fallback) {
  return jf::optInteger(o, key).value_or(fallback);
}

// The fallback covers only an absent or null field. A value of another type, such as 0 or "false",
// is a type error and is not converted.
bool flagOr(const Json& o, const char* key, bool fallback) {
  const Json& v = field(o, key);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) jf::typeError(v, "bool?", key);
  return v.get<bool>();
}

// A record that names no group lands in the default group, so sentences, words and log entries are
// not left without one.
QString groupIdOf(const Json& o) { return jf::optText(o, "groupId").value_or(Group::kDefaultId); }

std::optional<DateTime> optTime(const Json& o, const char* key) {
  // Null has to be caught before jf::time, which is for a time that is there. A value that is
  // present but malformed is still an error, not "no time".
  if (field(o, key).is_null()) return std::nullopt;
  return jf::time(o, key);
}

// The key and deletion flag every table with a mark starts with.
template <typename T>
Pulled<T> head(const Json& o, const char* keyName) {
  // The shape is checked before any field is looked up, so an array or a bare string in the page
  // is reported as a bad record.
  jf::object(o, "record");
  Pulled<T> p;
  p.key = jf::text(o, keyName);
  p.deleted = jf::flag(o, "isDeleted");
  // A deletion needs no more than its key and flag: {"id": "a1", "isDeleted": true} gives key a1,
  // deleted set, no deletedAt and no record.
  if (p.deleted) {
    // Older services sent deletions without their time; such a one still deletes.
    const auto it = o.find("updatedAt");
    // The time of a deletion is optional in every way: an absent, null or non-string value is
    // skipped here, and a string that does not parse is swallowed by the catch. In each case
    // deletedAt stays unset and the deletion itself still counts.
    if (it != o.end() && it->is_string()) {
      try {
        p.deletedAt = jf::time(o, "updatedAt");
      } catch (const std::exception&) {
      }
    }
  }
  return p;
}

}  // namespace

// ---- to the wire ----

Json toWire(const Folder& r) {
  // A deleted record is sent with all its fields and isDeleted true, although the readers below
  // need only the key and flag of one.
  Json o = Json::object();
  o["id"] = str(r.id);
  o["name"] = str(r.name);
  o["sortOrder"] = r.sortOrder;
  o["createdAt"] = apiTime(r.createdAt);
  o["updatedAt"] = apiTime(r.updatedAt);
  o["isDeleted"] = r.isDeleted;
  return o;
}

Json toWire(const AudioFile& r) {
  Json o = Json::object();
  o["id"] = str(r.id);
  o["folderId"] = str(r.folderId);
  o["fileName"] = str(r.fileName);
  o["duration"] = r.duration;
  o["isProcessed"] = r.isProcessed;
  // An unset optional is sent as an explicit null, so the key is present in every object. The
  // local path and storage type are not sent, as they describe this machine only.
  o["objectKey"] = r.objectKey ? Json(str(*r.objectKey)) : Json(nullptr);
  o["sortOrder"] = r.sortOrder;
  o["createdAt"] = apiTime(r.createdAt);
  o["updatedAt"] = apiTime(r.updatedAt);
  o["isDeleted"] = r.isDeleted;
  return o;
}

Json toWire(const Group& r) {
  Json o = Json::object();
  o["id"] = str(r.id);
  o["name"] = str(r.name);
  o["isDefault"] = r.isDefault;
  o["createdAt"] = apiTime(r.createdAt);
  o["updatedAt"] = apiTime(r.updatedAt);
  o["isDeleted"] = r.isDeleted;
  return o;
}

Json toWire(const Sentence& r) {
  Json o = Json::object();
  o["id"] = str(r.id);
  o["audioFileId"] = str(r.audioFileId);
  o["groupId"] = str(r.groupId);
  o["startTime"] = r.startTime;
  o["endTime"] = r.endTime;
  o["englishText"] = str(r.englishText);
  o["chineseText"] = str(r.chineseText);
  o["inReviewPool"] = r.inReviewPool;
  o["interval"] = r.interval;
  o["easeFactor"] = r.easeFactor;
  o["nextReview"] = r.nextReview ? Json(apiTime(*r.nextReview)) : Json(nullptr);
  o["updatedAt"] = apiTime(r.updatedAt);
  o["isDeleted"] = r.isDeleted;
  return o;
}

Json toWire(const Word& r) {
  Json o = Json::object();
  // The word's text is its key on the wire; there is no separate id, and wordFromWire reads the
  // key from the same field.
  o["word"] = str(r.word);
  o["groupId"] = str(r.groupId);
  o["meaning"] = r.meaning ? Json(str(*r.meaning)) : Json(nullptr);
  o["interval"] = r.interval;
  o["easeFactor"] = r.easeFactor;
  o["nextReview"] = apiTime(r.nextReview);
  o["updatedAt"] = apiTime(r.updatedAt);
  o["isDeleted"] = r.isDeleted;
  return o;
}

// A link carries neither updatedAt nor isDeleted, which is why its reader does not go through
// head.
Json toWire(const SentenceWord& r) {
  Json o = Json::object();
  o["sentenceId"] = str(r.sentenceId);
  o["word"] = str(r.word);
  o["addedAt"] = apiTime(r.addedAt);
  return o;
}

// The record's own updatedAt is left out; reviewedAt is the only time a log entry sends.
Json toWire(const ReviewHistory& r) {
  Json o = Json::object();
  o["id"] = str(r.id);
  o["itemType"] = str(r.itemType);
  o["itemId"] = str(r.itemId);
  o["rating"] = str(r.rating);
  o["reviewedAt"] = apiTime(r.reviewedAt);
  o["intervalBefore"] = r.intervalBefore;
  o["intervalAfter"] = r.intervalAfter;
  o["easeFactorBefore"] = r.easeFactorBefore;
  o["easeFactorAfter"] = r.easeFactorAfter;
  o["groupId"] = str(r.groupId);
  return o;
}

// ---- from the wire ----

Pulled<Folder> folderFromWire(const Json& o) {
  auto p = head<Folder>(o, "id");
  // Callers must test deleted before using record, which stays null on this path. The same holds
  // for the other readers that return early.
  if (p.deleted) return p;
  auto r = std::make_shared<Folder>();
  r->id = p.key;
  r->name = jf::text(o, "name");
  r->sortOrder = jf::integer(o, "sortOrder");
  r->createdAt = jf::time(o, "createdAt");
  r->updatedAt = jf::time(o, "updatedAt");
  p.record = std::move(r);
  return p;
}

Pulled<AudioFile> audioFileFromWire(const Json& o) {
  auto p = head<AudioFile>(o, "id");
  if (p.deleted) return p;
  auto r = std::make_shared<AudioFile>();
  r->id = p.key;
  r->folderId = jf::text(o, "folderId");
  r->fileName = jf::text(o, "fileName");
  r->duration = jf::integer(o, "duration");
  r->isProcessed = jf::flag(o, "isProcessed");
  r->objectKey = jf::optText(o, "objectKey");
  // Unlike a folder's, an audio file's sort order may be missing and then counts as 0.
  r->sortOrder = integerOr(o, "sortOrder", 0);
  r->createdAt = jf::time(o, "createdAt");
  r->updatedAt = jf::time(o, "updatedAt");
  // The bytes are on the service, not on this machine yet.
  r->filePath.clear();
  // Pending marks a file whose bytes still have to be fetched. When the pulled copy replaces a
  // local record, the merge keeps the local path and storage type instead of these.
  r->storageType = StorageType::pending;
  p.record = std::move(r);
  return p;
}

Pulled<Group> groupFromWire(const Json& o) {
  auto p = head<Group>(o, "id");
  if (p.deleted) return p;
  auto r = std::make_shared<Group>();
  r->id = p.key;
  r->name = jf::text(o, "name");
  r->isDefault = flagOr(o, "isDefault", false);
  r->createdAt = jf::time(o, "createdAt");
  r->updatedAt = jf::time(o, "updatedAt");
  p.record = std::move(r);
  return p;
}

Pulled<Sentence> sentenceFromWire(const Json& o) {
  auto p = head<Sentence>(o, "id");
  if (p.deleted) return p;
  auto r = std::make_shared<Sentence>();
  r->id = p.key;
  r->audioFileId = jf::text(o, "audioFileId");
  r->groupId = groupIdOf(o);
  r->startTime = number(o, "startTime");
  r->endTime = number(o, "endTime");
  r->englishText = jf::text(o, "englishText");
  r->chineseText = jf::optText(o, "chineseText").value_or(QString());
  r->inReviewPool = jf::flag(o, "inReviewPool");
  r->interval = jf::integer(o, "interval");
  r->easeFactor = number(o, "easeFactor");
  // A sentence may have no next review, so null is accepted here; for a word the same field is
  // mandatory.
  r->nextReview = optTime(o, "nextReview");
  r->updatedAt = jf::time(o, "updatedAt");
  p.record = std::move(r);
  return p;
}

Pulled<Word> wordFromWire(const Json& o) {
  auto p = head<Word>(o, "word");
  if (p.deleted) return p;
  auto r = std::make_shared<Word>();
  r->word = p.key;
  r->groupId = groupIdOf(o);
  r->meaning = jf::optText(o, "meaning");
  r->interval = jf::integer(o, "interval");
  r->easeFactor = number(o, "easeFactor");
  r->nextReview = jf::time(o, "nextReview");
  r->updatedAt = jf::time(o, "updatedAt");
  p.record = std::move(r);
  return p;
}

Pulled<SentenceWord> sentenceWordFromWire(const Json& o) {
  jf::object(o, "record");
  Pulled<SentenceWord> p;
  auto r = std::make_shared<SentenceWord>();
  r->sentenceId = jf::text(o, "sentenceId");
  r->word = jf::text(o, "word");
  r->addedAt = jf::time(o, "addedAt");
  // The key is not on the wire but derived from the record, so this comes after the fields are
  // filled and before the record is moved away.
  p.key = r->storageKey();
  p.record = std::move(r);
  return p;
}

Pulled<ReviewHistory> reviewHistoryFromWire(const Json& o) {
  jf::object(o, "record");
  Pulled<ReviewHistory> p;
  p.key = jf::text(o, "id");
  // The flag is optional for log entries, and one without it counts as live. That is why head is
  // not used here; a deleted entry also gets no deletedAt, even if a time was sent.
  p.deleted = flagOr(o, "isDeleted", false);
  if (p.deleted) return p;
  auto r = std::make_shared<ReviewHistory>();
  r->id = p.key;
  r->itemType = jf::text(o, "itemType");
  r->itemId = jf::text(o, "itemId");
  r->rating = jf::text(o, "rating");
  r->reviewedAt = jf::time(o, "reviewedAt");
  r->intervalBefore = jf::integer(o, "intervalBefore");
  r->intervalAfter = jf::integer(o, "intervalAfter");
  r->easeFactorBefore = number(o, "easeFactorBefore");
  r->easeFactorAfter = number(o, "easeFactorAfter");
  r->groupId = groupIdOf(o);
  // The wire has no change time for log entries, so the record gets the moment it was read on this
  // machine. Reading the same entry twice can therefore give two different values.
  r->updatedAt = AppDateUtils::now();
  p.record = std::move(r);
  return p;
}

}  // namespace sonavi::sync_wire
