#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "store/box_index.h"
#include "store/file_lock.h"
#include "store/slot_index.h"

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

// One named box: its live entries in key order, and an append-only file of
// frames on disk. Writes complete before they return; reads never touch the
// disk.
//
// The entries read at open stay in the file's bytes, kept in memory: a flat
// index of their frames in key order, keys read in place. A record is built
// from its frame when it is read, and the box finds the same instance again
// while anyone holds it; in a large box, one nobody holds is built afresh
// from its frame on its next read. Entries written after open are held in a tree beside it.
// A box and the records it built are used from one thread at a time.
class Box {
 public:
  // A box that opens with no more entries than this keeps every record it
  // builds, as small boxes are read whole again and again (folders, files,
  // groups); a larger one keeps a record only while someone holds it.
  static constexpr std::size_t kKeepBuiltUpTo = 50000;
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
  // Whether the last open found the file damaged (torn or corrupted) and cut
  // it back to its last good frame: entries written after that are gone.
  bool openFoundDamage() const { return _openFoundDamage; }

  Value get(const QString& key) const;
  Value get(const BoxKey& key) const;
  bool containsKey(const QString& key) const;
  std::vector<Value> values() const;
  std::vector<QString> keys() const;
  // The text keys that start with prefix, in key order (found without
  // walking the others).
  std::vector<QString> keysStartingWith(const QString& prefix) const;
  std::size_t length() const { return _liveSlots + _written.size(); }
  // The records of this box in key order, as their own type (others skipped).
  template <typename T>
  std::vector<std::shared_ptr<T>> objects() const {
    ensureOpen();
    std::vector<std::shared_ptr<T>> out;
    out.reserve(length());
    walk(nullptr, [&](const Place& p) {
      if (auto o = valueAt(p).template as<T>()) out.push_back(std::move(o));
      return true;
    });
    return out;
  }
  // Visits every live record of type T in key order, reading only what it
  // needs: a record nobody holds is read, only the fields in fieldMask (bit
  // n: field number n), into one scratch record that the visit must not keep
  // and whose other fields hold defaults. Nothing is built or kept.
  template <typename T, typename Visit>
  void forEachPartly(std::uint64_t fieldMask, Visit&& visit) const {
    ensureOpen();
    T scratch;
    walk(nullptr, [&](const Place& p) {
      visitPartly(p, fieldMask, scratch, visit);
      return true;
    });
  }
  // The same over the text keys that start with prefix.
  template <typename T, typename Visit>
  void forEachPartlyStartingWith(const QString& prefix, std::uint64_t fieldMask, Visit&& visit) const {
    ensureOpen();
    T scratch;
    const BoxKey from = BoxKey::text(prefix);
    walk(&from, [&](const Place& p) {
      if (!startsWith(p, prefix)) return false;
      visitPartly(p, fieldMask, scratch, visit);
      return true;
    });
  }
  // Visits every live entry with its key in key order (integer keys too).
  void forEach(const std::function<void(const EntryKey&, const Value&)>& visit) const;

  void put(const QString& key, Value value);
  void putAll(std::vector<std::pair<QString, Value>> entries);
  void deleteKey(const QString& key);
  void deleteAll(const std::vector<QString>& keys);
  void flush();
  void compact();
  void close();

  int supersededCount() const { return _superseded; }
  // Live entries whose value is not built and held right now.
  std::size_t undecodedCount() const;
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
  friend class StoredObject;
  // The record built from slot i is gone.
  void forgetBuilt(std::size_t i, const StoredObject* record) const {
    if (_held && _held[i] == record) _held[i] = nullptr;
  }
  struct Change {
    BoxKey key;
    std::optional<Value> value;  // absent: deletion
  };
  // One live entry on a walk: a slot read at open, or an entry of the tree.
  struct Place {
    EntryKey key;
    std::size_t slot = 0;
    const BoxEntry* entry = nullptr;  // null: the slot
  };
  static constexpr std::size_t kNoSlot = StoredObject::kNoSlot;

  void ensureOpen() const;
  // Where slot i's frame lies in the bytes kept from open.
  std::uint64_t imageOffsetOf(std::size_t i) const {
    return _imageOffsets.empty() ? _slots[i].fileOffset : _imageOffsets[i];
  }
  KeyView slotKey(std::size_t i) const { return keyAt(_image.constData(), imageOffsetOf(i)); }
  // The first slot whose key is not less than key (live or not).
  std::size_t slotLowerBound(const BoxKey& key) const;
  // The live slot of key, or kNoSlot.
  std::size_t findSlot(const BoxKey& key) const;
  // Calls f on every live entry in key order, from the first key not less
  // than *from (from null: the first), while f returns true.
  template <typename F>
  void walk(const BoxKey* from, F&& f) const {
    std::size_t s = from ? slotLowerBound(*from) : 0;
    auto t = from ? _written.lower_bound(*from) : _written.begin();
    const std::size_t n = _slots.size();
    for (;;) {
      while (s < n && !_slots[s].live) ++s;
      const bool slotLeft = s < n;
      const bool treeLeft = t != _written.end();
      if (!slotLeft && !treeLeft) return;
      if (slotLeft && (!treeLeft || compareKeys(t->first, slotKey(s)) > 0)) {
        if (!f(Place{EntryKey(slotKey(s)), s, nullptr})) return;
        ++s;
      } else {
        if (!f(Place{EntryKey(t->first), 0, &t->second})) return;
        ++t;
      }
    }
  }
  bool startsWith(const Place& p, const QString& prefix) const {
    return p.entry ? (!p.key.isInt() && p.key.text().startsWith(prefix)) : keyStartsWith(slotKey(p.slot), prefix);
  }
  Value valueAt(const Place& p) const { return p.entry ? entryValue(*p.entry, p.key) : slotValue(p.slot); }
  // The value of slot i: the record someone holds, or built from its frame.
  Value slotValue(std::size_t i) const;
  // The held record of slot i, or null.
  std::shared_ptr<StoredObject> heldAt(std::size_t i) const;
  // The value of a tree entry, built from the kept bytes on its first read.
  const Value& entryValue(const BoxEntry& entry, const EntryKey& key) const;
  // A tree entry left the tree (replaced, removed or put back).
  void forgetUndecoded(const BoxEntry& entry);
  // Reads the given fields of the frame into a record of the type.
  enum class PartRead { read, otherType, unsupported };
  PartRead readPart(std::uint64_t imageOffset, std::uint32_t length, std::uint8_t typeId, std::uint64_t fieldMask,
                    StoredObject& into) const;
  static const StoredObject* objectOf(const Value& v) { return v.isObject() ? v.toObject().get() : nullptr; }
  template <typename T, typename Visit>
  void visitPartly(const Place& p, std::uint64_t fieldMask, T& scratch, Visit& visit) const {
    const StoredObject* o = nullptr;
    std::shared_ptr<StoredObject> held;
    if (p.entry && p.entry->decoded) {
      o = objectOf(p.entry->value);
    } else if (!p.entry && (held = heldAt(p.slot))) {
      o = held.get();
    } else {
      const std::uint64_t at = p.entry ? p.entry->imageOffset : imageOffsetOf(p.slot);
      const std::uint32_t length = p.entry ? p.entry->length : _slots[p.slot].length;
      const PartRead read = readPart(at, length, T::kTypeId, fieldMask, scratch);
      if (read == PartRead::otherType) return;
      if (read == PartRead::read) {
        o = &scratch;
      } else {
        // No partial reader: the whole record, held for the visit.
        Value whole = valueAt(p);
        held = whole.isObject() ? whole.toObject() : nullptr;
        o = held.get();
      }
    }
    if (o && o->typeId() == T::kTypeId) visit(p.key, static_cast<const T&>(*o));
  }
  void releaseImageWhenUnused() const;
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
  // The entries read at open, in key order, and the records built from
  // them that someone still holds (made on the first one built).
  std::vector<Slot> _slots;
  std::size_t _liveSlots = 0;
  // Where each slot's frame lies in the bytes kept from open, once a
  // compaction moved the frames in the file (empty before: the same place).
  std::vector<std::uint64_t> _imageOffsets;
  // (A record tells its box when it goes, so nothing of it stays behind.)
  mutable std::unique_ptr<StoredObject*[]> _held;
  // The records built from the slots of a small box, kept.
  mutable std::unique_ptr<std::shared_ptr<StoredObject>[]> _kept;
  // Entries written since open (and every entry of a file whose keys are
  // not all well-formed UTF-8).
  BoxIndex _written;
  // The box file's bytes as read at open, while an entry still needs them.
  mutable BulkBytes _image;
  // Tree entries not built yet.
  mutable std::size_t _undecoded = 0;
  QFile _file;
  FileLock _lock;
  std::uint64_t _end = 0;
  int _superseded = 0;
  bool _open = false;
  bool _openFoundDamage = false;
  std::uint64_t _changeStamp = 0;
  std::vector<BoxObserver*> _observers;
  BoxWriteGate* _gate = nullptr;
};

}  // namespace sonavi
