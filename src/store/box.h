#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "store/box_index.h"
#include "store/file_lock.h"

namespace sonavi {

class TypeRegistry;
class Box;

// One key of a write that reached the box file, and whether it replaced or
// removed a live entry (false: the key is new to the box).
struct BoxWrite {
  QString key;
  bool replaced = false;
};

// Told after every write that reached the box file, with the change stamp the
// box had before the write and the keys it wrote (their new values are the
// box's live entries). Everything else that changes the live entries (open,
// close, a failed write) moves the stamp without telling, so an observer that
// keeps figures up to date applies a write only when it had seen the stamp
// before it, and otherwise rebuilds from the box.
class BoxObserver {
 public:
  virtual ~BoxObserver() = default;
  virtual void boxWritten(const Box& box, std::uint64_t stampBefore, const std::vector<BoxWrite>& writes) = 0;
};

// Told before a write reaches the box file, once its frames are encoded: the
// keys it puts and the keys it removes. What the gate writes elsewhere is on
// disk before the entries are; a throw stops the write with nothing changed.
class BoxWriteGate {
 public:
  virtual ~BoxWriteGate() = default;
  virtual void beforeWrite(const Box& box, const std::vector<QString>& puts, const std::vector<QString>& removals) = 0;
};

// One named box: its live entries in memory, in key order, and an
// append-only file of frames on disk. Writes complete before they return;
// reads never touch the disk.
class Box {
 public:
  // Compaction runs when more than this many entries were superseded ...
  static constexpr int kCompactionMinSuperseded = 60;
  // ... and they make up more than this share of the live keys.
  static constexpr double kCompactionRatio = 0.15;

  Box(QString name, QString boxPath, QString compactionPath, QString lockPath, const TypeRegistry* registry);
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  // Opens the files and loads every frame; throws BoxError (BoxLockedError
  // when another process holds the box) after closing what it opened.
  void open();

  const QString& name() const { return _name; }
  bool isOpen() const { return _open; }

  Value get(const QString& key) const;
  Value get(const BoxKey& key) const;
  bool containsKey(const QString& key) const;
  std::vector<Value> values() const;
  std::vector<QString> keys() const;
  // The text keys that start with prefix, in key order (found without
  // walking the others).
  std::vector<QString> keysStartingWith(const QString& prefix) const;
  std::size_t length() const { return _index.size(); }
  // The records of this box in key order, as their own type (others skipped).
  template <typename T>
  std::vector<std::shared_ptr<T>> objects() const {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(_index.size());
    for (const auto& [k, e] : _index) {
      if (auto o = valueOf(k, e).template as<T>()) out.push_back(std::move(o));
    }
    return out;
  }
  // Visits every live record of type T in key order, reading only what it
  // needs: a record not built yet is read, only the fields in fieldMask (bit
  // n: field number n), into one scratch record that the visit must not keep
  // and whose other fields hold defaults. Nothing is built or kept.
  template <typename T, typename Visit>
  void forEachPartly(std::uint64_t fieldMask, Visit&& visit) const {
    ensureOpen();
    T scratch;
    for (const auto& [k, e] : _index) visitPartly(k, e, fieldMask, scratch, visit);
  }
  // The same over the text keys that start with prefix.
  template <typename T, typename Visit>
  void forEachPartlyStartingWith(const QString& prefix, std::uint64_t fieldMask, Visit&& visit) const {
    ensureOpen();
    T scratch;
    for (auto it = _index.lower_bound(BoxKey::text(prefix)); it != _index.end(); ++it) {
      if (it->first.isInt || !it->first.textKey.startsWith(prefix)) break;
      visitPartly(it->first, it->second, fieldMask, scratch, visit);
    }
  }
  // Visits every live entry with its key in key order (integer keys too).
  void forEach(const std::function<void(const BoxKey&, const Value&)>& visit) const;

  void put(const QString& key, Value value);
  void putAll(std::vector<std::pair<QString, Value>> entries);
  void deleteKey(const QString& key);
  void deleteAll(const std::vector<QString>& keys);
  void flush();
  void compact();
  void close();

  int supersededCount() const { return _superseded; }
  // Entries read at open whose value is not built yet.
  std::size_t undecodedCount() const { return _undecoded; }
  std::uint64_t fileEnd() const { return _end; }
  // Changes whenever the live entries may have changed (open, write, close);
  // unique across all boxes of the process, so derived figures can be reused
  // while it stays the same.
  std::uint64_t changeStamp() const { return _changeStamp; }
  // Adds an observer (once); it must outlive the box or be removed first.
  void addObserver(BoxObserver* observer);
  void removeObserver(BoxObserver* observer);
  // The one gate of this box, or nullptr; it must outlive the box or be
  // unset first.
  void setWriteGate(BoxWriteGate* gate) { _gate = gate; }

 private:
  struct Change {
    BoxKey key;
    std::optional<Value> value;  // absent: deletion
  };
  void ensureOpen() const;
  // The entry's value, built from the bytes kept from open on its first read.
  const Value& valueOf(const BoxKey& key, const BoxEntry& entry) const;
  // An undecoded entry left the index (replaced, removed or put back).
  void forgetUndecoded(const BoxEntry& entry);
  // Reads the given fields of an undecoded entry into a record of the type.
  enum class PartRead { read, otherType, unsupported };
  PartRead readPart(const BoxEntry& entry, std::uint8_t typeId, std::uint64_t fieldMask, StoredObject& into) const;
  static const StoredObject* objectOf(const Value& v) { return v.isObject() ? v.toObject().get() : nullptr; }
  template <typename T, typename Visit>
  void visitPartly(const BoxKey& k, const BoxEntry& e, std::uint64_t fieldMask, T& scratch, Visit& visit) const {
    const StoredObject* o = nullptr;
    if (e.decoded) {
      o = objectOf(e.value);
    } else {
      const PartRead read = readPart(e, T::kTypeId, fieldMask, scratch);
      if (read == PartRead::otherType) return;
      o = read == PartRead::read ? &scratch : objectOf(valueOf(k, e));
    }
    if (o && o->typeId() == T::kTypeId) visit(k, static_cast<const T&>(*o));
  }
  void releaseImageWhenDecoded() const;
  void writeBatch(std::vector<Change> changes);
  void maybeCompact();
  void bind(const Value& value, const QString& key) const;
  void unbind(const Value& value);
  void closeFiles();

  QString _name;
  QString _boxPath;
  QString _compactionPath;
  QString _lockPath;
  const TypeRegistry* _registry;
  BoxIndex _index;
  // The box file's bytes as read at open, while an entry still needs them.
  mutable BulkBytes _image;
  mutable std::size_t _undecoded = 0;
  QFile _file;
  FileLock _lock;
  std::uint64_t _end = 0;
  int _superseded = 0;
  bool _open = false;
  std::uint64_t _changeStamp = 0;
  std::vector<BoxObserver*> _observers;
  BoxWriteGate* _gate = nullptr;
};

}  // namespace sonavi
