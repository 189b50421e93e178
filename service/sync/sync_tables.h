// The seven sync tables and the wire form of their records: which keys a record carries, of what
// type, which key identifies it and which time orders it. A pushed record is checked against its
// table and kept in canonical form: the table's keys in order, unknown keys dropped, every time
// rewritten as UTC with milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/json_fields.h"

namespace sonavi::service {

enum class FieldKind { text, textOrNull, integer, number, boolean, time, timeOrNull };

struct FieldSpec {
  const char* key;
  FieldKind kind;
  bool mayBeAbsent = false;
};

enum class TableKind {
  plain,    // the later "updatedAt" wins, whole
  addOnly,  // stored once, never changed by a later push (links, review log)
};

struct TableSpec {
  std::string name;
  std::vector<FieldSpec> fields;
  TableKind kind;
  const char* timeKey;      // orders the record: "updatedAt", "addedAt" or "reviewedAt"
  bool hasDeletionFlag;     // "isDeleted" on the wire
};

const TableSpec* findTable(const std::string& name);

struct WireRecord {
  std::string key;  // "id"; "word" for words; sentenceId + "_" + word for links
  Json body;  // canonical
  int64_t timeMs = 0;
  bool deleted = false;
};

// An error naming the record's index and key when the record does not fit its table (a text
// longer than 16 KiB does not) or its
// key is empty, and naming its index and table when its key is longer than 255 bytes of UTF-8.
WireRecord readWireRecord(const TableSpec& table, const Json& record, std::size_t index);

// The key a pushed record names, as far as it can be read (empty when it cannot): to tell the
// client which of its records was refused.
std::string keyOfRawRecord(const TableSpec& table, const Json& record);

// The first time of a stored record that does not read back as a time the service takes (a
// record stored before times were checked for their range), or nothing.
const char* unreadableTime(const TableSpec& table, const Json& body);

}  // namespace sonavi::service
