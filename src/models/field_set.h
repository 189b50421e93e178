#pragma once

#include <QMap>
#include <QString>
#include <array>
#include <optional>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/value.h"

namespace sonavi {

using TextMap = QMap<QString, QString>;

// The fields of one stored record, collected by field number while decoding.
// Accessors throw BoxError naming the record type and field when a required
// field is missing or has the wrong kind.
class FieldSet {
 public:
  FieldSet(BinaryReader& reader, const char* typeName);

  // Field numbers at or above this are not used by any record and are skipped.
  static constexpr int kMaxField = 32;

  bool has(int number) const { return number < kMaxField && !_values[number].isNull(); }
  QString text(int number) const;
  std::optional<QString> optText(int number) const;
  std::int64_t integer(int number) const;
  double real(int number) const;
  bool flag(int number) const;
  DateTime time(int number) const;
  std::optional<DateTime> optTime(int number) const;
  // A time that takes now when absent (updatedAt, Group.createdAt).
  DateTime timeOrNow(int number) const;
  std::optional<TextMap> optTextMap(int number) const;
  const Value& raw(int number) const { return _values[number]; }

 private:
  const Value& required(int number, const char* kind) const;
  [[noreturn]] void wrongKind(int number, const char* kind) const;

  const char* _typeName;
  std::array<Value, kMaxField> _values;
};

// Helpers for record encoders.
void writeOptText(BinaryWriter& w, const std::optional<QString>& s);
void writeOptTime(BinaryWriter& w, const std::optional<DateTime>& t);
void writeOptTextMap(BinaryWriter& w, const std::optional<TextMap>& m);

}  // namespace sonavi
