/*
 * Describes the synchronised tables field by field and checks pushed JSON against those
 * descriptions. findTable gives the description of a table; readWireRecord walks its fields,
 * throws at the first one that does not fit, and otherwise returns a cleaned body with the key,
 * time and deletion flag taken from it. keyOfRawRecord and unreadableTime go by the same
 * descriptions but report through their return value instead of throwing on a bad field. The only
 * shared state is the constant table list.
 */
#include "sync/sync_tables.h"

#include "http/api_error.h"
#include "common/time_text.h"

namespace sonavi::service {

namespace {

using K = FieldKind;

const std::vector<TableSpec>& tables() {
  // Built on the first call and kept until the program ends, so the pointers findTable hands out
  // stay valid and nobody frees them.
  static const std::vector<TableSpec> all = {
      {"folders",
       {{"id", K::text}, {"name", K::text}, {"sortOrder", K::integer}, {"createdAt", K::time},
        {"updatedAt", K::time}, {"isDeleted", K::boolean}},
       TableKind::plain, "updatedAt", true},
      {"audio_files",
       {{"id", K::text}, {"folderId", K::text}, {"fileName", K::text}, {"duration", K::integer},
        {"isProcessed", K::boolean}, {"objectKey", K::textOrNull, true}, {"sortOrder", K::integer, true},
        {"createdAt", K::time}, {"updatedAt", K::time}, {"isDeleted", K::boolean}},
       TableKind::plain, "updatedAt", true},
      {"groups",
       {{"id", K::text}, {"name", K::text}, {"isDefault", K::boolean, true}, {"createdAt", K::time},
        {"updatedAt", K::time}, {"isDeleted", K::boolean}},
       TableKind::plain, "updatedAt", true},
      {"sentences",
       {{"id", K::text}, {"audioFileId", K::text}, {"groupId", K::textOrNull, true}, {"startTime", K::number},
        {"endTime", K::number}, {"englishText", K::text}, {"chineseText", K::textOrNull, true},
        {"inReviewPool", K::boolean}, {"interval", K::integer}, {"easeFactor", K::number},
        {"nextReview", K::timeOrNull, true}, {"updatedAt", K::time}, {"isDeleted", K::boolean}},
       TableKind::plain, "updatedAt", true},
      {"words",
       {{"word", K::text}, {"groupId", K::textOrNull, true}, {"meaning", K::textOrNull, true},
        {"interval", K::integer}, {"easeFactor", K::number}, {"nextReview", K::time}, {"updatedAt", K::time},
        {"isDeleted", K::boolean}},
       TableKind::plain, "updatedAt", true},
      {"sentence_words", {{"sentenceId", K::text}, {"word", K::text}, {"addedAt", K::time}}, TableKind::addOnly,
       "addedAt", false},
      {"review_histories",
       {{"id", K::text}, {"itemType", K::text}, {"itemId", K::text}, {"rating", K::text}, {"reviewedAt", K::time},
        {"intervalBefore", K::integer}, {"intervalAfter", K::integer}, {"easeFactorBefore", K::number},
        {"easeFactorAfter", K::number}, {"groupId", K::textOrNull, true}, {"isDeleted", K::boolean, true}},
       TableKind::addOnly, "reviewedAt", false},
  };
  return all;
}

// A text field of a record: the longest sentence or word meaning a learner keeps is far below this.
constexpr std::size_t maxTextBytes = 16 * 1024;

// Clients keep each record under its key in a store whose keys hold at most 255 bytes of UTF-8;
// a longer key coming back in a pull would stop their sync.
constexpr std::size_t maxKeyBytes = 255;

ApiError badRecord(std::size_t index, const std::string& key, const std::string& what) {
  return ApiError(400, "INVALID_RECORD", "同步数据格式错误",
                  "record " + std::to_string(index) + ": \"" + key + "\" " + what);
}

ApiError textTooLong(std::size_t index, const std::string& key) {
  return ApiError(400, "INVALID_RECORD", "文本超过 16 KiB 的上限",
                  "record " + std::to_string(index) + ": \"" + key + "\" is longer than " +
                      std::to_string(maxTextBytes) + " bytes");
}

// Returns the value as it goes into the body: times are rewritten, all other kinds pass through
// unchanged or throw.
Json readField(const FieldSpec& field, const Json& value, std::size_t index) {
  switch (field.kind) {
    case K::text:
      if (!value.is_string()) throw badRecord(index, field.key, "must be a text");
      // The limit counts bytes, not characters: at three bytes of UTF-8 for a Chinese character,
      // 16384 bytes hold 5461 of them.
      if (value.get_ref<const std::string&>().size() > maxTextBytes) throw textTooLong(index, field.key);
      return value;
    case K::textOrNull:
      if (!value.is_string() && !value.is_null()) throw badRecord(index, field.key, "must be a text or null");
      if (value.is_string() && value.get_ref<const std::string&>().size() > maxTextBytes)
        throw textTooLong(index, field.key);
      return value;
    case K::integer:
      // Goes by the JSON type, not the value: 3 passes, 3.0 is refused. A field of kind number
      // takes both.
      if (!value.is_number_integer()) throw badRecord(index, field.key, "must be an integer");
      return value;
    case K::number:
      if (!value.is_number()) throw badRecord(index, field.key, "must be a number");
      return value;
    case K::boolean:
      if (!value.is_boolean()) throw badRecord(index, field.key, "must be a boolean");
      return value;
    case K::time:
    case K::timeOrNull: {
      if (value.is_null() && field.kind == K::timeOrNull) return value;
      const auto ms = value.is_string() ? parseIsoTime(value.get<std::string>()) : std::nullopt;
      if (!ms) throw badRecord(index, field.key, "must be an ISO-8601 time");
      // Written anew from the milliseconds, so every time in a body has the same form however the
      // client wrote it.
      return formatApiTime(*ms);
    }
  }
  return value;
}

}  // namespace

// The name must match exactly; null means there is no such table, so check before use.
const TableSpec* findTable(const std::string& name) {
  for (const auto& table : tables())
    if (table.name == name) return &table;
  return nullptr;
}

WireRecord readWireRecord(const TableSpec& table, const Json& record, std::size_t index) {
  if (!record.is_object())
    throw ApiError(400, "INVALID_RECORD", "同步数据格式错误", "record " + std::to_string(index) + " is not an object");
  WireRecord out;
  out.body = Json::object();
  // Walks the description, not the record: a field the table does not name never reaches the body.
  for (const auto& field : table.fields) {
    const auto it = record.find(field.key);
    if (it == record.end()) {
      // Left out rather than set to null, so the body still tells an absent field from one sent as
      // null.
      if (field.mayBeAbsent) continue;
      throw badRecord(index, field.key, "is missing");
    }
    out.body[field.key] = readField(field, *it, index);
  }
  if (table.name == "sentence_words") {
    // Sentence "s1" and word "run" give the key "s1_run". The length limit below applies to the
    // joined key: a sentence id of 36 bytes leaves 218 for the word.
    out.key = out.body["sentenceId"].get<std::string>() + "_" + out.body["word"].get<std::string>();
  } else {
    out.key = out.body[table.name == "words" ? "word" : "id"].get<std::string>();
  }
  if (out.key.empty()) throw badRecord(index, "key", "must not be empty");
  if (out.key.size() > maxKeyBytes)
    throw ApiError(400, "INVALID_RECORD", "请求参数错误",
                   "record " + std::to_string(index) + " of table " + table.name + ": the key is too long (" +
                       std::to_string(out.key.size()) + " bytes of UTF-8, at most " + std::to_string(maxKeyBytes) +
                       ")");
  // Dereferenced unchecked because each table's timeKey names a required field of kind time, which
  // readField has already parsed and rewritten. A new table must keep to this.
  out.timeMs = *parseIsoTime(out.body[table.timeKey].get<std::string>());
  const auto deleted = out.body.find("isDeleted");
  // Without the field the record counts as live: sentence_words has none, and review_histories may
  // omit it.
  out.deleted = deleted != out.body.end() && deleted->get<bool>();
  return out;
}

// Reads what it can of a record that may be malformed, without checking length or emptiness: a
// link with only sentenceId "s1" gives "s1_", a numeric id gives an empty text.
std::string keyOfRawRecord(const TableSpec& table, const Json& record) {
  if (!record.is_object()) return {};
  auto text = [&](const char* name) {
    const auto it = record.find(name);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (table.name == "sentence_words") return text("sentenceId") + "_" + text("word");
  return text(table.name == "words" ? "word" : "id");
}

// Returns the name of the first time field that cannot be parsed, or null when there is none.
const char* unreadableTime(const TableSpec& table, const Json& body) {
  for (const auto& field : table.fields) {
    if (field.kind != K::time && field.kind != K::timeOrNull) continue;
    const auto it = body.find(field.key);
    // A missing field is passed over even where readWireRecord would demand it; a null is accepted
    // only for timeOrNull and otherwise counts as unreadable.
    if (it == body.end() || (it->is_null() && field.kind == K::timeOrNull)) continue;
    if (!it->is_string() || !parseIsoTime(it->get<std::string>())) return field.key;
  }
  return nullptr;
}

}  // namespace sonavi::service
