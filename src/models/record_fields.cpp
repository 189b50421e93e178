/*
 * Moves single fields between record members and tagged values; the member's type picks the
 * overload. Each toMember checks the kind first and leaves the member untouched when it returns
 * false, so RecordAdapter can finish reading the record and then throw with the words from
 * kindWords. RecordAdapter also sorts out nulls before assigning. Each writeMember goes the other
 * way and writes null for an empty optional.
 */
#include "models/record_fields.h"

#include "utils/date_utils.h"

namespace sonavi::fields {

const char* kindWords(FieldKind kind) {
  switch (kind) {
    case FieldKind::text:
    case FieldKind::optionalText: return "text";
    case FieldKind::integer: return "an integer";
    case FieldKind::real: return "a number";
    case FieldKind::flag: return "a flag";
    case FieldKind::time:
    case FieldKind::optionalTime: return "a time";
    case FieldKind::textMap: return "a map of texts";
    case FieldKind::storageType: return "a StorageType";
  }
  // The switch covers all the kinds and has no default, so a compiler can warn when a new kind is
  // not handled.
  return "?";
}

DateTime now() { return AppDateUtils::now(); }

bool toMember(QString& m, Value&& v) {
  if (!v.isText()) return false;
  // The caller gives up v, so its text is moved out instead of copied.
  m = std::move(std::get<QString>(v.v));
  return true;
}

bool toMember(std::optional<QString>& m, Value&& v) {
  if (!v.isText()) return false;
  m = std::move(std::get<QString>(v.v));
  return true;
}

bool toMember(std::int64_t& m, Value&& v) {
  if (!v.isInt()) return false;
  m = v.toInt();
  return true;
}

bool toMember(double& m, Value&& v) {
  // Integers are taken too, so a stored 2 becomes 2.0; accepts() must allow the same two kinds.
  if (v.isReal()) m = v.toReal();
  else if (v.isInt()) m = static_cast<double>(v.toInt());
  else return false;
  return true;
}

bool toMember(bool& m, Value&& v) {
  if (!v.isBool()) return false;
  m = v.toBool();
  return true;
}

bool toMember(DateTime& m, Value&& v) {
  if (!v.isTime()) return false;
  m = v.toTime();
  return true;
}

bool toMember(std::optional<DateTime>& m, Value&& v) {
  if (!v.isTime()) return false;
  m = v.toTime();
  return true;
}

bool toMember(std::optional<TextMap>& m, Value&& v) {
  if (!v.isMap()) return false;
  // Filled aside and moved in at the end, so a bad pair halfway leaves the member as it was.
  TextMap out;
  for (const auto& [k, x] : v.toMap()) {
    if (!k.isText() || !x.isText()) return false;
    out.insert(k.toText(), x.toText());
  }
  m = std::move(out);
  return true;
}

bool toMember(StorageType& m, Value&& v) {
  // The type id is compared because a value of another enum type could carry the same index.
  if (!v.isEnum() || v.toEnum().typeId != StorageTypeAdapter::kTypeId) return false;
  m = static_cast<StorageType>(v.toEnum().index);
  return true;
}

void writeMember(BinaryWriter& w, const QString& m) { w.writeText(m); }

void writeMember(BinaryWriter& w, const std::optional<QString>& m) {
  if (m) w.writeText(*m);
  else w.writeNull();
}

void writeMember(BinaryWriter& w, std::int64_t m) { w.writeInt(m); }
void writeMember(BinaryWriter& w, double m) { w.writeReal(m); }
void writeMember(BinaryWriter& w, bool m) { w.writeBool(m); }
void writeMember(BinaryWriter& w, const DateTime& m) { w.writeTime(m); }

void writeMember(BinaryWriter& w, const std::optional<DateTime>& m) {
  if (m) w.writeTime(*m);
  else w.writeNull();
}

void writeMember(BinaryWriter& w, const std::optional<TextMap>& m) {
  // No map is written as null, but a map without entries as an empty map, so the two stay distinct
  // when read back.
  if (!m) {
    w.writeNull();
    return;
  }
  ValueMap map;
  map.reserve(static_cast<std::size_t>(m->size()));
  for (auto it = m->cbegin(); it != m->cend(); ++it) map.emplace_back(Value(it.key()), Value(it.value()));
  w.write(Value(std::move(map)));
}

void writeMember(BinaryWriter& w, StorageType m) { w.write(StorageTypeAdapter::toValue(m)); }

}  // namespace sonavi::fields
