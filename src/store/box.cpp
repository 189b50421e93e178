#include "store/box.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "store/binary_writer.h"
#include "store/box_errors.h"
#include "store/durable_file.h"
#include "store/binary_reader.h"
#include "store/frame_codec.h"
#include "store/type_registry.h"
#include "store/value_tags.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sonavi {

namespace {

constexpr qint64 kCopyChunk = 64000;

std::string fileError(const QFile& f, const char* what) {
  return std::string(what) + " " + f.fileName().toStdString() + ": " + f.errorString().toStdString();
}

// The box file exists but does not open for reading and writing: tell a
// file that can be read but not written from one that cannot be read at all.
[[noreturn]] void throwOpenFailure(const QFile& f) {
  const QString path = f.fileName();
#ifndef _WIN32
  const QByteArray native = QFile::encodeName(path);
  const int rw = ::open(native.constData(), O_RDWR | O_CLOEXEC);
  const int err = errno;
  if (rw >= 0) ::close(rw);
  const int ro = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  if (ro >= 0) {
    ::close(ro);
    if (rw < 0) {
      throw BoxNotWritableError(fileError(f, "Cannot write to"), path, fileProblemFromErrno(err),
                                QString::fromLocal8Bit(std::strerror(err)));
    }
  }
#else
  if (f.error() == QFileDevice::PermissionsError) {
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly)) {
      throw BoxNotWritableError(fileError(f, "Cannot write to"), path, FileProblem::permissionDenied, f.errorString());
    }
  }
#endif
  throw BoxError(fileError(f, "Cannot open"));
}

}  // namespace

Box::Box(QString name, QString boxPath, QString compactionPath, QString lockPath, const TypeRegistry* registry)
    : _name(std::move(name)),
      _boxPath(std::move(boxPath)),
      _compactionPath(std::move(compactionPath)),
      _lockPath(std::move(lockPath)),
      _registry(registry) {}

Box::~Box() {
  if (_open) {
    try {
      close();
    } catch (...) {
    }
  }
}

namespace {
// Boxes open on several threads at once.
std::uint64_t nextChangeStamp() {
  static std::atomic<std::uint64_t> stamp{0};
  return ++stamp;
}
}  // namespace

void Box::open() {
  _changeStamp = nextChangeStamp();
  try {
    // The lock comes first: a second copy of the application must not touch
    // the files of a box that the first one has open.
    _lock.acquire(_lockPath);

    if (QFileInfo::exists(_boxPath)) {
      if (QFileInfo::exists(_compactionPath)) QFile::remove(_compactionPath);
    } else if (QFileInfo::exists(_compactionPath)) {
      qDebug().noquote() << "Restoring compacted file.";
      std::string why;
      if (!replaceFile(_compactionPath, _boxPath, &why)) {
        throw BoxError("Cannot restore " + _compactionPath.toStdString() + ": " + why);
      }
      syncParentFolder(_boxPath);
    }

    _file.setFileName(_boxPath);
    if (QFileInfo(_boxPath).isDir()) throw BoxError(_boxPath.toStdString() + " is a directory.");
    if (!_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) throwOpenFailure(_file);

    // Keep the file's bytes: the frames are checked now and each value is
    // built from them when it is first read.
    const qint64 size = _file.size();
    BulkBytes image(static_cast<std::size_t>(size));
    for (qint64 got = 0; got < size;) {
      const qint64 n = _file.read(image.data() + got, size - got);
      if (n <= 0) throw BoxError(fileError(_file, "Cannot read"));
      got += n;
    }
    FrameScan scan = scanFrames(image.constData(), static_cast<std::size_t>(size), _registry);
    _openFoundDamage = scan.damaged;
    QString sideFile;
    // A damaged tail is cut below; unless a crash merely tore the last
    // append, its bytes are kept first.
    if (scan.damaged && !scan.tornOnly()) {
      sideFile = damagedSideFilePath(_boxPath, QDateTime::currentDateTime());
      try {
        writeNewFileDurably(sideFile, image.constData(), static_cast<std::size_t>(size));
      } catch (const std::exception& e) {
        throw BoxError("The box file " + _boxPath.toStdString() + " is damaged at offset " +
                       std::to_string(scan.validLength) + " (" + frame::describe(scan.stop) +
                       ") and its bytes could not be kept before recovery: " + e.what());
      }
    }
    if (scan.damaged) {
      qDebug().noquote() << QStringLiteral("[Box] Recovering corrupted box. \"%1\" (%2) at offset %3 of %4 bytes: %5; %6")
                                .arg(_name, _boxPath, QString::number(scan.validLength), QString::number(size),
                                     QString::fromLatin1(frame::describe(scan.stop)),
                                     sideFile.isEmpty() ? QStringLiteral("cut")
                                                        : QStringLiteral("original bytes kept in ") + sideFile);
      if (!_file.resize(static_cast<qint64>(scan.validLength)) || !syncFile(_file)) {
        throw BoxError(fileError(_file, "Cannot truncate"));
      }
    }
    _slots = std::move(scan.live);
    _imageOffsets = {};
    _liveSlots = _slots.size();
    _written = std::move(scan.index);
    // Only what the entries use stays resident: the ends of the last node
    // block and of the file's bytes.
    _written.get_allocator().releaseUnused();
    releaseBulkTail(image.data(), image.size(), image.size());
    _superseded = scan.superseded;
    _end = scan.validLength;
    _undecoded = _written.size();
    _image = std::move(image);
    if (_liveSlots == 0) _slots = {};
    releaseImageWhenUnused();
    _open = true;
  } catch (...) {
    _slots = {};
    _liveSlots = 0;
    _kept.reset();
    _held.reset();
    _written = BoxIndex();
    _undecoded = 0;
    _image.reset();
    closeFiles();
    throw;
  }
}

void Box::ensureOpen() const {
  if (!_open) throw BoxError("Box \"" + _name.toStdString() + "\" has already been closed.");
}

std::size_t Box::slotLowerBound(const BoxKey& key) const {
  std::size_t lo = 0;
  std::size_t hi = _slots.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (compareKeys(key, slotKey(mid)) > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::size_t Box::findSlot(const BoxKey& key) const {
  const std::size_t i = slotLowerBound(key);
  if (i < _slots.size() && _slots[i].live && compareKeys(key, slotKey(i)) == 0) return i;
  return kNoSlot;
}

std::shared_ptr<StoredObject> Box::heldAt(std::size_t i) const {
  if (!_held || !_held[i]) return nullptr;
  // A small box keeps what it builds: no need to ask the record.
  if (_kept) return _kept[i];
  // Null when its last holder is letting it go right now.
  return _held[i]->weak_from_this().lock();
}

Value Box::slotValue(std::size_t i) const {
  if (auto held = heldAt(i)) return Value(std::move(held));
  const Slot& slot = _slots[i];
  // The frame was checked at open the way frameValue() reads it.
  Value v = frameValue(_image.constData(), imageOffsetOf(i), slot.length, _registry);
  if (v.isObject() && v.toObject()) {
    bind(v, EntryKey(slotKey(i)).text());
    if (!_held) _held = std::make_unique<StoredObject*[]>(_slots.size());
    StoredObject* o = v.toObject().get();
    o->_slot = i;
    _held[i] = o;
    if (_slots.size() <= kKeepBuiltUpTo) {
      if (!_kept) _kept = std::make_unique<std::shared_ptr<StoredObject>[]>(_slots.size());
      _kept[i] = v.toObject();
    }
  }
  return v;
}

const Value& Box::entryValue(const BoxEntry& entry, const EntryKey& key) const {
  if (!entry.decoded) {
    entry.value = frameValue(_image.constData(), entry.imageOffset, entry.length, _registry);
    entry.decoded = true;
    bind(entry.value, key.text());
    --_undecoded;
    releaseImageWhenUnused();
  }
  return entry.value;
}

Box::PartRead Box::readPart(std::uint64_t imageOffset, std::uint32_t length, std::uint8_t typeId,
                            std::uint64_t fieldMask, StoredObject& into) const {
  const TypeAdapter* adapter = _registry ? _registry->adapter(typeId) : nullptr;
  if (!adapter) return PartRead::unsupported;
  BinaryReader reader = frameValueReader(_image.constData(), imageOffset, length, _registry);
  if (reader.remaining() == 0 || reader.readByte() != tags::kFirstType + typeId) return PartRead::otherType;
  return adapter->readPart(reader, into, fieldMask) ? PartRead::read : PartRead::unsupported;
}

void Box::forgetUndecoded(const BoxEntry& entry) {
  if (!entry.decoded) --_undecoded;
}

void Box::releaseImageWhenUnused() const {
  // Slots, live or not, read their keys from the bytes.
  if (_undecoded == 0 && _slots.empty() && !_image.isNull()) _image.reset();
}

std::size_t Box::undecodedCount() const {
  std::size_t n = _undecoded;
  for (std::size_t i = 0; i < _slots.size(); ++i) {
    if (_slots[i].live && !heldAt(i)) ++n;
  }
  return n;
}

Value Box::get(const QString& key) const { return get(BoxKey::text(key)); }

Value Box::get(const BoxKey& key) const {
  ensureOpen();
  auto it = _written.find(key);
  if (it != _written.end()) return entryValue(it->second, EntryKey(it->first));
  const std::size_t i = findSlot(key);
  return i == kNoSlot ? Value() : slotValue(i);
}

bool Box::containsKey(const QString& key) const {
  ensureOpen();
  const BoxKey k = BoxKey::text(key);
  return _written.count(k) > 0 || findSlot(k) != kNoSlot;
}

std::vector<Value> Box::values() const {
  ensureOpen();
  std::vector<Value> out;
  out.reserve(length());
  walk(nullptr, [&](const Place& p) {
    out.push_back(valueAt(p));
    return true;
  });
  return out;
}

std::vector<QString> Box::keys() const {
  ensureOpen();
  std::vector<QString> out;
  out.reserve(length());
  walk(nullptr, [&](const Place& p) {
    out.push_back(p.key.isInt() ? QString::number(p.key.intKey()) : p.key.text());
    return true;
  });
  return out;
}

std::vector<QString> Box::keysStartingWith(const QString& prefix) const {
  ensureOpen();
  std::vector<QString> out;
  const BoxKey from = BoxKey::text(prefix);
  walk(&from, [&](const Place& p) {
    if (!startsWith(p, prefix)) return false;
    out.push_back(p.key.text());
    return true;
  });
  return out;
}

void Box::forEach(const std::function<void(const EntryKey&, const Value&)>& visit) const {
  ensureOpen();
  walk(nullptr, [&](const Place& p) {
    visit(p.key, valueAt(p));
    return true;
  });
}

void Box::put(const QString& key, Value value) {
  std::vector<Change> changes;
  changes.push_back({BoxKey::text(key), std::move(value)});
  writeBatch(std::move(changes));
}

void Box::putAll(std::vector<std::pair<QString, Value>> entries) {
  std::vector<Change> changes;
  changes.reserve(entries.size());
  for (auto& [k, v] : entries) changes.push_back({BoxKey::text(k), std::move(v)});
  writeBatch(std::move(changes));
}

void Box::deleteKey(const QString& key) { deleteAll({key}); }

void Box::deleteAll(const std::vector<QString>& keys) {
  ensureOpen();
  std::vector<Change> changes;
  for (const QString& k : keys) {
    BoxKey key = BoxKey::text(k);
    if (_written.count(key) || findSlot(key) != kNoSlot) changes.push_back({std::move(key), std::nullopt});
  }
  if (!changes.empty()) writeBatch(std::move(changes));
}

void Box::bind(const Value& value, const QString& key) const {
  if (!value.isObject() || !value.toObject()) return;
  StoredObject* o = value.toObject().get();
  // A record read from a box is that box's to write again.
  o->_box = const_cast<Box*>(this);
  o->_key = key;
  o->_slot = kNoSlot;
  o->shareKey(o->_key);
}

void Box::unbind(const Value& value) {
  if (!value.isObject() || !value.toObject()) return;
  StoredObject* o = value.toObject().get();
  if (o->_box == this) {
    o->_box = nullptr;
    o->_key.clear();
    o->_slot = kNoSlot;
  }
}

void Box::writeBatch(std::vector<Change> changes) {
  ensureOpen();
  const std::uint64_t stampBefore = _changeStamp;
  _changeStamp = nextChangeStamp();
  // A record instance lives under one key of one box.
  for (const Change& c : changes) {
    if (!c.value || !c.value->isObject() || !c.value->toObject()) continue;
    const StoredObject* o = c.value->toObject().get();
    if (o->_box && (o->_box != this || o->_key != c.key.textKey)) {
      throw BoxError("The same record instance cannot be stored under two different keys (\"" +
                     o->_key.toStdString() + "\" and \"" + c.key.textKey.toStdString() + "\").");
    }
  }

  BinaryWriter writer(_registry);
  std::vector<std::uint32_t> lengths;
  lengths.reserve(changes.size());
  for (const Change& c : changes) lengths.push_back(appendFrame(writer, c.key, c.value ? &*c.value : nullptr));
  if (_gate) {
    std::vector<QString> puts;
    std::vector<QString> removals;
    for (const Change& c : changes) {
      if (c.key.isInt) continue;
      (c.value ? puts : removals).push_back(c.key.textKey);
    }
    _gate->beforeWrite(*this, puts, removals);
  }

  // Apply to the index first, remembering what to put back if the append fails.
  struct Undo {
    BoxKey key;
    std::optional<BoxEntry> before;  // the tree entry it replaced or removed
    std::size_t slot = kNoSlot;       // or the slot it replaced or removed
    std::shared_ptr<StoredObject> slotHeld;
    bool existed() const { return before.has_value() || slot != kNoSlot; }
  };
  std::vector<Undo> undo;
  undo.reserve(changes.size());
  const int supersededBefore = _superseded;
  std::uint64_t offset = _end;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Change& c = changes[i];
    Undo u{c.key, std::nullopt, kNoSlot, nullptr};
    Value replaced;
    auto it = _written.find(c.key);
    if (it != _written.end()) {
      u.before = it->second;
      forgetUndecoded(it->second);
      replaced = it->second.value;
    } else if ((u.slot = findSlot(c.key)) != kNoSlot) {
      _slots[u.slot].live = false;
      --_liveSlots;
      u.slotHeld = heldAt(u.slot);
      if (u.slotHeld) replaced = Value(u.slotHeld);
    }
    if (u.existed()) ++_superseded;
    undo.push_back(std::move(u));
    if (c.value) {
      if (!(replaced.isObject() && c.value->isObject() && replaced.toObject() == c.value->toObject())) {
        unbind(replaced);
      }
      bind(*c.value, c.key.textKey);
      _written[c.key] = BoxEntry::decodedValue(std::move(*c.value), offset, lengths[i]);
    } else {
      unbind(replaced);
      if (it != _written.end()) _written.erase(it);
    }
    offset += lengths[i];
  }

  const qint64 size = writer.size();
  bool ok = _file.seek(static_cast<qint64>(_end)) && _file.write(writer.data(), size) == size;
  if (!ok) {
    const std::string error = fileError(_file, "Cannot write to");
    // Put the index back as it was, newest change undone first.
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
      auto it = _written.find(u->key);
      if (it != _written.end()) {
        unbind(it->second.value);
        forgetUndecoded(it->second);
        _written.erase(it);
      }
      if (u->before) {
        bind(u->before->value, u->key.textKey);
        if (!u->before->decoded) ++_undecoded;
        _written[u->key] = *u->before;
      } else if (u->slot != kNoSlot) {
        _slots[u->slot].live = true;
        ++_liveSlots;
        if (u->slotHeld) {
          bind(Value(u->slotHeld), u->key.textKey);
          u->slotHeld->_slot = u->slot;
        }
      }
    }
    _superseded = supersededBefore;
    // Cut whatever part of the batch reached the file, so that a reopen
    // does not find half a batch.
    _file.resize(static_cast<qint64>(_end));
    throw BoxError(error);
  }
  for (const Undo& u : undo) {
    if (u.slot == kNoSlot) continue;
    if (_held) _held[u.slot] = nullptr;
    if (_kept) _kept[u.slot].reset();
  }
  _end = offset;
  if (_liveSlots == 0) {
    _slots = {};
    _held.reset();
    _kept.reset();
  }
  releaseImageWhenUnused();
  if (!_observers.empty()) {
    std::vector<BoxWrite> writes;
    writes.reserve(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) writes.push_back({changes[i].key.textKey, undo[i].existed()});
    for (BoxObserver* o : _observers) o->boxWritten(*this, stampBefore, writes);
  }
  maybeCompact();
}

void Box::addObserver(BoxObserver* observer) {
  if (std::find(_observers.begin(), _observers.end(), observer) == _observers.end()) _observers.push_back(observer);
}

void Box::removeObserver(BoxObserver* observer) {
  _observers.erase(std::remove(_observers.begin(), _observers.end(), observer), _observers.end());
}

void Box::maybeCompact() {
  // A box emptied by deletions has no live keys to divide by: its file is
  // all superseded frames, so it is compacted too.
  if (_superseded > kCompactionMinSuperseded &&
      (length() == 0 || static_cast<double>(_superseded) / static_cast<double>(length()) > kCompactionRatio)) {
    try {
      compact();
    } catch (const std::exception& e) {
      // The write itself succeeded; the box stays as it was and compaction is
      // tried again after a later write.
      qDebug().noquote() << "[Box] compaction of" << _name << "failed:" << e.what();
    }
  }
}

void Box::compact() {
  ensureOpen();
  // Every live frame, in file order.
  struct Frame {
    std::uint64_t* offset;
    std::uint32_t length;
  };
  std::vector<Frame> live;
  live.reserve(length());
  for (Slot& slot : _slots) {
    if (slot.live) live.push_back({&slot.fileOffset, slot.length});
  }
  for (auto& [k, e] : _written) live.push_back({&e.offset, e.length});
  std::sort(live.begin(), live.end(), [](const Frame& a, const Frame& b) { return *a.offset < *b.offset; });

  QFile out(_compactionPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw BoxError(fileError(out, "Cannot create"));
  QFile in(_boxPath);
  if (!in.open(QIODevice::ReadOnly)) {
    out.close();
    QFile::remove(_compactionPath);
    throw BoxError(fileError(in, "Cannot read"));
  }

  auto fail = [&](const std::string& message) {
    out.close();
    QFile::remove(_compactionPath);
    throw BoxError(message);
  };

  QByteArray pending;
  pending.reserve(2 * kCopyChunk);
  std::vector<std::uint64_t> newOffsets;
  newOffsets.reserve(live.size());
  std::uint64_t written = 0;
  QByteArray readBuffer;
  qint64 bufferStart = -1;
  for (const Frame& e : live) {
    newOffsets.push_back(written + static_cast<std::uint64_t>(pending.size()));
    std::uint64_t pos = *e.offset;
    std::uint64_t left = e.length;
    while (left > 0) {
      // Refill the 64,000-byte read window when the frame lies outside it.
      if (bufferStart < 0 || pos < static_cast<std::uint64_t>(bufferStart) ||
          pos >= static_cast<std::uint64_t>(bufferStart + readBuffer.size())) {
        if (!in.seek(static_cast<qint64>(pos))) fail("Could not compact box: Unexpected EOF.");
        readBuffer = in.read(kCopyChunk);
        bufferStart = static_cast<qint64>(pos);
        if (readBuffer.isEmpty()) fail("Could not compact box: Unexpected EOF.");
      }
      const qint64 at = static_cast<qint64>(pos) - bufferStart;
      const qint64 n = std::min<qint64>(static_cast<qint64>(left), readBuffer.size() - at);
      pending.append(readBuffer.constData() + at, n);
      pos += static_cast<std::uint64_t>(n);
      left -= static_cast<std::uint64_t>(n);
      if (pending.size() >= kCopyChunk) {
        if (out.write(pending) != pending.size()) fail(fileError(out, "Cannot write"));
        written += static_cast<std::uint64_t>(pending.size());
        pending.clear();
      }
    }
  }
  if (!pending.isEmpty()) {
    if (out.write(pending) != pending.size()) fail(fileError(out, "Cannot write"));
    written += static_cast<std::uint64_t>(pending.size());
  }
  // The copy must be on disk before it replaces the box file.
  if (!out.flush() || !syncFile(out)) fail(fileError(out, "Cannot sync"));
  out.close();
  in.close();

#ifdef _WIN32
  // Windows renames over a file only when nobody has it open, this box included.
  _file.close();
#endif
  std::string why;
  if (!replaceFile(_compactionPath, _boxPath, &why)) {
    // Another program may hold the box file (a virus scanner, a backup). The
    // box keeps its old file, which still holds every live frame, and a
    // later write tries again.
    QFile::remove(_compactionPath);
#ifdef _WIN32
    if (!_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
      _open = false;
      throw BoxError(fileError(_file, "Cannot reopen"));
    }
#endif
    throw BoxError("Cannot rename " + _compactionPath.toStdString() + " to " + _boxPath.toStdString() + ": " + why +
                   "; the box keeps its old file.");
  }
  // The rename itself must reach the disk before anything is appended to the new file.
  if (!syncParentFolder(_boxPath)) {
    qDebug().noquote() << "[Box] compaction of" << _name << ": the folder could not be synced after the rename";
  }
#ifndef _WIN32
  _file.close();
#endif
  _file.setFileName(_boxPath);
  if (!_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    _open = false;
    throw BoxError(fileError(_file, "Cannot reopen"));
  }
  // The frames move in the file, not in the bytes kept from open.
  if (_imageOffsets.empty() && !_slots.empty()) {
    _imageOffsets.reserve(_slots.size());
    for (const Slot& slot : _slots) _imageOffsets.push_back(slot.fileOffset);
  }
  for (std::size_t i = 0; i < live.size(); ++i) *live[i].offset = newOffsets[i];
  _end = written;
  _superseded = 0;
}

void Box::flush() {
  ensureOpen();
  if (!syncFile(_file)) throw BoxError(fileError(_file, "Cannot flush"));
}

void Box::close() {
  if (!_open) return;
  _open = false;
  _changeStamp = nextChangeStamp();
  for (std::size_t i = 0; i < _slots.size(); ++i) {
    if (!_slots[i].live) continue;
    if (auto held = heldAt(i)) unbind(Value(std::move(held)));
  }
  for (auto& [k, e] : _written) unbind(e.value);
  _slots = {};
  _imageOffsets = {};
  _liveSlots = 0;
  _kept.reset();
  _held.reset();
  // A new tree, so that the old one's node blocks go back to the system.
  _written = BoxIndex();
  _undecoded = 0;
  _image.reset();
  closeFiles();
}

void Box::closeFiles() {
  if (_file.isOpen()) _file.close();
  _lock.release();
}

}  // namespace sonavi
