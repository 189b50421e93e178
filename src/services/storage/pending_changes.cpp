/*
 * Keeps one map of marks per tracked box and mirrors it in the mark box, where an entry holds a
 * change number and the record's key. attach rebuilds the maps from the stored entries and makes
 * this object the write gate; after that beforeWrite adds marks for puts and drops them for
 * removals. A push reads marks and later hands them to acknowledge.
 */
#include "services/storage/pending_changes.h"

#include <QCryptographicHash>
#include <algorithm>

#include "store/box_errors.h"
#include "store/value.h"

namespace sonavi {

namespace {

// Present once the tracking has run in this data folder.
const QString kTrackingKey = QStringLiteral("!tracking");

}  // namespace

PendingChanges::~PendingChanges() = default;

bool PendingChanges::attach(Box& marks, std::vector<Tracked> tracked, std::function<bool()> isTracking) {
  // The boxes of an earlier attach may be gone: they are forgotten, not touched.
  _tracked.clear();
  _byBox.clear();
  _box = &marks;
  _isTracking = std::move(isTracking);
  _lastChange = 0;
  for (const Tracked& t : tracked) {
    _byBox[t.box->name()].code = QString::fromLatin1(t.code);
    _tracked.push_back(t.box);
  }
  // These pointers hold because a std::map does not move its nodes. Codes must differ between
  // boxes, or one box would receive the marks of both.
  std::map<QString, PerBox*> byCode;
  for (auto& [name, per] : _byBox) byCode[per.code] = &per;
  const bool known = marks.containsKey(kTrackingKey);
  marks.forEach([&](const EntryKey& key, const Value& value) {
    if (key.isInt() || key.text() == kTrackingKey || !value.isList()) return;
    const ValueList& list = value.toList();
    if (list.size() != 2 || !list[0].isInt() || !list[1].isText()) return;
    // Works for both forms of _markKey: with code w, the keys w:abc and w#9f give w. A code must
    // therefore contain neither sign.
    const QString code = key.text().section(QLatin1Char(':'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const auto per = byCode.find(code);
    if (per == byCode.end()) return;
    per->second->marks[list[1].toText()] = list[0].toInt();
    // Numbering goes on above the highest stored mark, so a new change cannot share a number with
    // one read here.
    _lastChange = std::max(_lastChange, list[0].toInt());
  });
  if (!known) marks.put(kTrackingKey, Value(true));
  // Comes last, so that beforeWrite finds the stored marks already loaded.
  for (const Tracked& t : tracked) t.box->setWriteGate(this);
  return known;
}

QString PendingChanges::_markKey(const QString& code, const QString& key) {
  QString plain = code + QLatin1Char(':') + key;
  if (boxKeyProblem(plain).empty()) return plain;
  // Too long for a box key: filed under a digest, the key itself is in the value.
  return code + QLatin1Char('#') +
         QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

PendingChanges::PerBox* PendingChanges::_of(const QString& boxName) {
  const auto it = _byBox.find(boxName);
  return it == _byBox.end() ? nullptr : &it->second;
}

const PendingChanges::PerBox* PendingChanges::_of(const QString& boxName) const {
  const auto it = _byBox.find(boxName);
  return it == _byBox.end() ? nullptr : &it->second;
}

// One write gives its keys one shared number. The map follows the box, so if putAll throws, memory
// claims no mark that was not stored.
void PendingChanges::_write(PerBox& per, const std::vector<QString>& keys, std::int64_t change) {
  std::vector<std::pair<QString, Value>> entries;
  entries.reserve(keys.size());
  for (const QString& key : keys) entries.emplace_back(_markKey(per.code, key), Value(ValueList{Value(change), Value(key)}));
  _box->putAll(std::move(entries));
  for (const QString& key : keys) per.marks[key] = change;
}

void PendingChanges::_drop(PerBox& per, const std::vector<QString>& keys) {
  std::vector<QString> markKeys;
  for (const QString& key : keys) {
    // Keys without a mark cause no write to the mark box.
    if (per.marks.erase(key)) markKeys.push_back(_markKey(per.code, key));
  }
  if (!markKeys.empty()) _box->deleteAll(markKeys);
}

void PendingChanges::beforeWrite(const Box& box, const std::vector<QString>& puts,
                                 const std::vector<QString>& removals) {
  // A box of an earlier attach that is still open is not tracked.
  if (!_box || std::find(_tracked.begin(), _tracked.end(), &box) == _tracked.end()) return;
  PerBox* per = _of(box.name());
  if (!per) return;
  // Removals go first and ignore tracking and quiet state; a key removed and put in the same write
  // ends up marked.
  if (!removals.empty()) _drop(*per, removals);
  if (!puts.empty() && _quiet == 0 && _isTracking && _isTracking()) _write(*per, puts, ++_lastChange);
}

std::vector<PendingChanges::Mark> PendingChanges::marks(const QString& boxName) const {
  std::vector<Mark> out;
  if (const PerBox* per = _of(boxName)) {
    out.reserve(per->marks.size());
    for (const auto& [key, change] : per->marks) out.push_back({key, change});
  }
  return out;
}

std::size_t PendingChanges::count(const QString& boxName) const {
  const PerBox* per = _of(boxName);
  return per ? per->marks.size() : 0;
}

bool PendingChanges::isPending(const QString& boxName, const QString& key) const {
  const PerBox* per = _of(boxName);
  return per && per->marks.count(key);
}

void PendingChanges::mark(const QString& boxName, const std::vector<QString>& keys) {
  PerBox* per = _of(boxName);
  if (_box && per && !keys.empty()) _write(*per, keys, ++_lastChange);
}

void PendingChanges::flush() {
  if (_box) _box->flush();
}

void PendingChanges::acknowledge(const QString& boxName, const std::vector<Mark>& sent) {
  PerBox* per = _of(boxName);
  if (!_box || !per) return;
  std::vector<QString> done;
  for (const Mark& m : sent) {
    const auto it = per->marks.find(m.key);
    // A record sent with number 7 and marked 9 since then fails this comparison and keeps its
    // mark.
    if (it != per->marks.end() && it->second == m.change) done.push_back(m.key);
  }
  _drop(*per, done);
}

}  // namespace sonavi
