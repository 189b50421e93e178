#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "utils/date_utils.h"

namespace sonavi {

class Box;

// Base of every record kept in a box. A stored record remembers its box and
// key, so that save() writes it again in the same place.
class StoredObject : public std::enable_shared_from_this<StoredObject> {
 public:
  StoredObject() = default;
  // A copy is a new record that is not stored anywhere yet.
  StoredObject(const StoredObject&) : std::enable_shared_from_this<StoredObject>() {}
  StoredObject& operator=(const StoredObject&) { return *this; }
  // A record that a box built from its file lets the box know it is gone.
  virtual ~StoredObject();
  virtual std::uint8_t typeId() const = 0;

  Box* box() const { return _box; }
  const QString& key() const { return _key; }
  bool isInBox() const { return _box != nullptr; }
  // Writes this record again under its own key; throws when it is not stored.
  void save();
  // Removes this record's key from its box.
  void remove();
  // Called with the key the record is stored under; a record whose identity
  // field equals the key takes the key's text, so both share one buffer.
  virtual void shareKey(const QString& key) { (void)key; }

 private:
  friend class Box;
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  Box* _box = nullptr;
  QString _key;
  std::size_t _slot = kNoSlot;  // the entry read at open that it was built from
};

// A value of an enumeration kept as one byte behind its type tag (32 + id).
struct EnumValue {
  std::uint8_t typeId = 0;
  std::uint8_t index = 0;
  bool operator==(const EnumValue&) const = default;
};

struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<Value, Value>>;  // in stored order

// One tagged value of a box: null, integer, real, flag, text, time, list,
// map, an enumeration value or a record.
struct Value {
  using Storage = std::variant<std::monostate, std::int64_t, double, bool, QString, DateTime,
                               ValueList, ValueMap, EnumValue, std::shared_ptr<StoredObject>>;
  Storage v;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(int i) : v(std::int64_t{i}) {}
  Value(std::int64_t i) : v(i) {}
  Value(double d) : v(d) {}
  Value(bool b) : v(b) {}
  Value(const char* s) : v(QString::fromUtf8(s)) {}
  Value(QString s) : v(std::move(s)) {}
  Value(DateTime t) : v(t) {}
  Value(ValueList l) : v(std::move(l)) {}
  Value(ValueMap m) : v(std::move(m)) {}
  Value(EnumValue e) : v(e) {}
  template <typename T, typename = std::enable_if_t<std::is_base_of_v<StoredObject, T>>>
  Value(std::shared_ptr<T> o) : v(std::static_pointer_cast<StoredObject>(std::move(o))) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v); }
  bool isInt() const { return std::holds_alternative<std::int64_t>(v); }
  bool isReal() const { return std::holds_alternative<double>(v); }
  bool isBool() const { return std::holds_alternative<bool>(v); }
  bool isText() const { return std::holds_alternative<QString>(v); }
  bool isTime() const { return std::holds_alternative<DateTime>(v); }
  bool isList() const { return std::holds_alternative<ValueList>(v); }
  bool isMap() const { return std::holds_alternative<ValueMap>(v); }
  bool isEnum() const { return std::holds_alternative<EnumValue>(v); }
  bool isObject() const { return std::holds_alternative<std::shared_ptr<StoredObject>>(v); }

  std::int64_t toInt() const { return std::get<std::int64_t>(v); }
  double toReal() const { return std::get<double>(v); }
  bool toBool() const { return std::get<bool>(v); }
  const QString& toText() const { return std::get<QString>(v); }
  const DateTime& toTime() const { return std::get<DateTime>(v); }
  const ValueList& toList() const { return std::get<ValueList>(v); }
  const ValueMap& toMap() const { return std::get<ValueMap>(v); }
  EnumValue toEnum() const { return std::get<EnumValue>(v); }
  const std::shared_ptr<StoredObject>& toObject() const {
    return std::get<std::shared_ptr<StoredObject>>(v);
  }
  template <typename T>
  std::shared_ptr<T> as() const {
    if (!isObject()) return nullptr;
    return std::dynamic_pointer_cast<T>(toObject());
  }
};

}  // namespace sonavi
