/*
 * Reads typed fields from a received JSON object and throws JsonTypeError when a value does not
 * fit. The readers fetch through field(), check the type and only then convert, so no value is
 * coerced from another type. The opt readers turn a missing or null field into an empty optional,
 * and time() builds on text() and parseTime().
 */
#include "utils/json_fields.h"

#include <QDateTime>

namespace sonavi::json_fields {

QString typeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("Null");
    case Json::value_t::object: return QStringLiteral("Map");
    case Json::value_t::array: return QStringLiteral("List");
    case Json::value_t::string: return QStringLiteral("String");
    case Json::value_t::boolean: return QStringLiteral("bool");
    case Json::value_t::number_float: return QStringLiteral("double");
    default: return QStringLiteral("int");
  }
}

// A null field "id" read as text gives: type 'Null' is not a subtype of type 'String' of 'id'.
void typeError(const Json& value, const char* wanted, const char* key) {
  throw JsonTypeError(QStringLiteral("type '%1' is not a subtype of type '%2' of '%3'")
                          .arg(typeName(value), QString::fromLatin1(wanted), QString::fromLatin1(key))
                          .toStdString());
}

namespace {
// A missing key and an explicit null look the same to callers. The static null gives the missing
// key something to refer to; otherwise the reference points into `object` and must not outlive it.
const Json& field(const Json& object, const char* key) {
  static const Json null;
  if (!object.is_object()) typeError(object, "Map", key);
  auto it = object.find(key);
  return it == object.end() ? null : *it;
}
}  // namespace

const Json& object(const Json& value, const char* what) {
  if (!value.is_object()) typeError(value, "Map", what);
  return value;
}

QString text(const Json& object, const char* key) {
  const Json& v = field(object, key);
  if (!v.is_string()) typeError(v, "String", key);
  return QString::fromStdString(v.get<std::string>());
}

std::optional<QString> optText(const Json& object, const char* key) {
  const Json& v = field(object, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) typeError(v, "String?", key);
  return QString::fromStdString(v.get<std::string>());
}

std::int64_t integer(const Json& object, const char* key) {
  const Json& v = field(object, key);
  // The check is strict: 3 passes, but 3.0 is parsed as a float and refused.
  if (!v.is_number_integer()) typeError(v, "int", key);
  return v.get<std::int64_t>();
}

std::optional<std::int64_t> optInteger(const Json& object, const char* key) {
  const Json& v = field(object, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number_integer()) typeError(v, "int?", key);
  return v.get<std::int64_t>();
}

bool flag(const Json& object, const char* key) {
  const Json& v = field(object, key);
  if (!v.is_boolean()) typeError(v, "bool", key);
  return v.get<bool>();
}

// An offset in the text is applied: 2024-01-02T03:04:05+02:00 becomes 01:04:05 UTC. Text without a
// zone is read as local time. Unreadable text gives an empty optional, not an exception.
std::optional<DateTime> parseTime(const QString& text) {
  QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
  if (!dt.isValid()) return std::nullopt;
  // Fractions below a millisecond are dropped, as the box keeps milliseconds.
  return DateTime::fromMillis(dt.toMSecsSinceEpoch(), true);
}

DateTime time(const Json& object, const char* key) {
  const QString t = text(object, key);
  auto parsed = parseTime(t);
  // Throws the same type as a wrong-typed field, so callers can catch both together.
  if (!parsed) throw JsonTypeError(("FormatException: invalid date format \"" + t + "\"").toStdString());
  return *parsed;
}

}  // namespace sonavi::json_fields
