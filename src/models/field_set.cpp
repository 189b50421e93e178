/*
 * Decodes one record into an array of values indexed by field number, then hands them out by kind.
 * The constructor reads all the fields in one pass, so the accessors can be called in any order
 * afterwards. Null and absent look the same: required accessors throw, optional ones return
 * nothing and timeOrNow gives the current time. The free functions write optional values, with
 * null for nothing.
 */
#include "models/field_set.h"

#include <string>

#include "store/box_errors.h"
#include "utils/date_utils.h"

namespace sonavi {

FieldSet::FieldSet(BinaryReader& reader, const char* typeName) : _typeName(typeName) {
  const int count = reader.readByte();
  for (int i = 0; i < count; ++i) {
    const int number = reader.readByte();
    // Read even when the number is not kept, because the reader must move past the value to reach
    // the next field.
    Value v = reader.read();
    // A repeated number replaces the earlier value. If the later one is null, the field counts as
    // absent.
    if (number < kMaxField) _values[number] = std::move(v);
  }
}

void FieldSet::wrongKind(int number, const char* kind) const {
  throw BoxError(std::string(_typeName) + " field " + std::to_string(number) + " must be " + kind + ".");
}

const Value& FieldSet::required(int number, const char* kind) const {
  // has() is false from kMaxField up, so such a number throws here before the array is indexed.
  if (!has(number)) throw BoxError(std::string(_typeName) + " field " + std::to_string(number) + " is missing.");
  (void)kind;
  return _values[number];
}

QString FieldSet::text(int number) const {
  const Value& v = required(number, "text");
  if (!v.isText()) wrongKind(number, "text");
  return v.toText();
}

std::optional<QString> FieldSet::optText(int number) const {
  if (!has(number)) return std::nullopt;
  if (!_values[number].isText()) wrongKind(number, "text");
  return _values[number].toText();
}

std::int64_t FieldSet::integer(int number) const {
  const Value& v = required(number, "an integer");
  if (!v.isInt()) wrongKind(number, "an integer");
  return v.toInt();
}

double FieldSet::real(int number) const {
  const Value& v = required(number, "a number");
  if (v.isReal()) return v.toReal();
  // A stored integer is accepted as well, so 3 reads as 3.0.
  if (v.isInt()) return static_cast<double>(v.toInt());
  wrongKind(number, "a number");
}

bool FieldSet::flag(int number) const {
  const Value& v = required(number, "a flag");
  if (!v.isBool()) wrongKind(number, "a flag");
  return v.toBool();
}

DateTime FieldSet::time(int number) const {
  const Value& v = required(number, "a time");
  if (!v.isTime()) wrongKind(number, "a time");
  return v.toTime();
}

std::optional<DateTime> FieldSet::optTime(int number) const {
  if (!has(number)) return std::nullopt;
  if (!_values[number].isTime()) wrongKind(number, "a time");
  return _values[number].toTime();
}

DateTime FieldSet::timeOrNow(int number) const {
  // Only absence gives the current time; a present value of another kind still throws in time().
  if (!has(number)) return AppDateUtils::now();
  return time(number);
}

std::optional<TextMap> FieldSet::optTextMap(int number) const {
  if (!has(number)) return std::nullopt;
  if (!_values[number].isMap()) wrongKind(number, "a map of texts");
  TextMap out;
  for (const auto& [k, v] : _values[number].toMap()) {
    // One key or value that is not text rejects the whole map instead of dropping that pair.
    if (!k.isText() || !v.isText()) wrongKind(number, "a map of texts");
    out.insert(k.toText(), v.toText());
  }
  return out;
}

void writeOptText(BinaryWriter& w, const std::optional<QString>& s) {
  if (s) w.writeText(*s); else w.writeNull();
}

void writeOptTime(BinaryWriter& w, const std::optional<DateTime>& t) {
  if (t) w.writeTime(*t); else w.writeNull();
}

void writeOptTextMap(BinaryWriter& w, const std::optional<TextMap>& m) {
  if (!m) {
    w.writeNull();
    return;
  }
  ValueMap map;
  map.reserve(static_cast<std::size_t>(m->size()));
  // QMap iterates in ascending key order, so equal maps are written in the same order.
  for (auto it = m->cbegin(); it != m->cend(); ++it) map.emplace_back(Value(it.key()), Value(it.value()));
  w.write(Value(std::move(map)));
}

}  // namespace sonavi
