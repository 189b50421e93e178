#pragma once

#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "models/storage_type.h"
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/box_errors.h"
#include "store/value.h"
#include "store/value_tags.h"

namespace sonavi {

using TextMap = QMap<QString, QString>;

// What a stored field holds. Each kind has one stored form (a tagged value).
enum class FieldKind : std::uint8_t { text, optionalText, integer, real, flag, time, optionalTime, textMap, storageType };

// What a field that is not in the stored value (or is null) becomes.
enum class WhenAbsent : std::uint8_t {
  fails,        // required: the record cannot be read
  staysAbsent,  // an optional field
  takesNow,     // updatedAt, Group.createdAt: the current time
};

// One stored field of record type T: its number and name, its kind, what its
// absence means, and how it moves between the record and a tagged value.
template <typename T>
struct FieldDef {
  std::uint8_t number;
  const char* name;
  FieldKind kind;
  WhenAbsent whenAbsent;
  // Takes a present (not null) value; false when it is of the wrong kind.
  bool (*assign)(T& record, Value&& value);
  // Gives the field its value for an absent field (now, or absent).
  void (*setAbsent)(T& record);
  void (*write)(const T& record, BinaryWriter& writer);
  // Set for a field added after records of its type were first stored: true when the record
  // has no value for it, and the field is then not written, so that a record without it keeps
  // the bytes it always had (a reader of an older version skips the number it does not know).
  bool (*notWritten)(const T& record) = nullptr;
};

template <typename T>
using FieldList = std::vector<FieldDef<T>>;

namespace fields {

template <typename M>
struct KindOf;
template <> struct KindOf<QString> { static constexpr FieldKind value = FieldKind::text; };
template <> struct KindOf<std::optional<QString>> { static constexpr FieldKind value = FieldKind::optionalText; };
template <> struct KindOf<std::int64_t> { static constexpr FieldKind value = FieldKind::integer; };
template <> struct KindOf<double> { static constexpr FieldKind value = FieldKind::real; };
template <> struct KindOf<bool> { static constexpr FieldKind value = FieldKind::flag; };
template <> struct KindOf<DateTime> { static constexpr FieldKind value = FieldKind::time; };
template <> struct KindOf<std::optional<DateTime>> { static constexpr FieldKind value = FieldKind::optionalTime; };
template <> struct KindOf<std::optional<TextMap>> { static constexpr FieldKind value = FieldKind::textMap; };
template <> struct KindOf<StorageType> { static constexpr FieldKind value = FieldKind::storageType; };

// The words of the error that names a value of the wrong kind.
const char* kindWords(FieldKind kind);

// Whether a value of this shape is one toMember() takes for a field of this
// kind (the two must agree: a file is checked with one and read with the other).
inline bool accepts(FieldKind kind, const ValueShape& shape) {
  switch (kind) {
    case FieldKind::text:
    case FieldKind::optionalText: return shape.tag == tags::kText;
    case FieldKind::integer: return shape.tag == tags::kInt;
    case FieldKind::real: return shape.tag == tags::kReal || shape.tag == tags::kInt;
    case FieldKind::flag: return shape.tag == tags::kBool;
    case FieldKind::time:
    case FieldKind::optionalTime: return shape.tag == tags::kTime;
    case FieldKind::textMap: return shape.tag == tags::kMap && shape.textsOnly;
    case FieldKind::storageType: return shape.tag == tags::kFirstType + StorageTypeAdapter::kTypeId;
  }
  return false;
}

bool toMember(QString& m, Value&& v);
bool toMember(std::optional<QString>& m, Value&& v);
bool toMember(std::int64_t& m, Value&& v);
bool toMember(double& m, Value&& v);
bool toMember(bool& m, Value&& v);
bool toMember(DateTime& m, Value&& v);
bool toMember(std::optional<DateTime>& m, Value&& v);
bool toMember(std::optional<TextMap>& m, Value&& v);
bool toMember(StorageType& m, Value&& v);

void writeMember(BinaryWriter& w, const QString& m);
void writeMember(BinaryWriter& w, const std::optional<QString>& m);
void writeMember(BinaryWriter& w, std::int64_t m);
void writeMember(BinaryWriter& w, double m);
void writeMember(BinaryWriter& w, bool m);
void writeMember(BinaryWriter& w, const DateTime& m);
void writeMember(BinaryWriter& w, const std::optional<DateTime>& m);
void writeMember(BinaryWriter& w, const std::optional<TextMap>& m);
void writeMember(BinaryWriter& w, StorageType m);

DateTime now();

}  // namespace fields

template <typename P>
struct MemberOf;
template <typename T, typename M>
struct MemberOf<M T::*> {
  using Record = T;
  using Type = M;
};

// The row of a field list for a member of a record type: the kind follows
// from the member's type; optional members stay absent when not stored, every
// other member is required unless made with takesNow (a time that takes the
// current time when it is not stored).
template <auto Member>
FieldDef<typename MemberOf<decltype(Member)>::Record> field(std::uint8_t number, const char* name,
                                                            bool takesNow = false) {
  using T = typename MemberOf<decltype(Member)>::Record;
  using M = typename MemberOf<decltype(Member)>::Type;
  constexpr FieldKind kind = fields::KindOf<M>::value;
  constexpr bool optional =
      kind == FieldKind::optionalText || kind == FieldKind::optionalTime || kind == FieldKind::textMap;
  static_assert(!optional || !std::is_same_v<M, DateTime>);
  const WhenAbsent absent = takesNow ? WhenAbsent::takesNow : optional ? WhenAbsent::staysAbsent : WhenAbsent::fails;
  return FieldDef<T>{
      number,
      name,
      kind,
      absent,
      [](T& r, Value&& v) { return fields::toMember(r.*Member, std::move(v)); },
      [](T& r) {
        if constexpr (std::is_same_v<M, DateTime>) {
          r.*Member = fields::now();
        } else if constexpr (optional) {
          r.*Member = std::nullopt;
        }
      },
      [](const T& r, BinaryWriter& w) { fields::writeMember(w, r.*Member); },
  };
}

// The field mask (bit n: field number n) of the named fields of record type
// T, for reading only those fields; throws std::logic_error for a name T
// does not have.
template <typename T>
std::uint64_t fieldsNamed(std::initializer_list<std::string_view> names) {
  std::uint64_t mask = 0;
  for (std::string_view name : names) {
    bool found = false;
    for (const FieldDef<T>& f : T::fields()) {
      if (name == f.name && f.number < 64) {
        mask |= std::uint64_t{1} << f.number;
        found = true;
      }
    }
    if (!found) throw std::logic_error(std::string(T::kTypeName) + " has no field " + std::string(name));
  }
  return mask;
}

template <auto Member>
auto fieldOrNow(std::uint8_t number, const char* name) {
  return field<Member>(number, name, true);
}

// An optional field added later: stored only when the record has a value for it.
template <auto Member>
auto fieldWhenPresent(std::uint8_t number, const char* name) {
  using T = typename MemberOf<decltype(Member)>::Record;
  auto def = field<Member>(number, name);
  def.notWritten = [](const T& r) { return !(r.*Member).has_value(); };
  return def;
}

}  // namespace sonavi

