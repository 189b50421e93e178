#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "store/box.h"

namespace sonavi {

// Local changes of synced records that the service has not acknowledged yet,
// kept in their own box so they outlive the process.
//
// A change is marked before the record's own write reaches its box file, so a
// process killed between the two can only cause one push too many, never a
// lost one. Each mark carries the number of the change that made it; a push
// acknowledges the numbers it sent, so a record changed again while its batch
// was on the way stays marked. Whether a record must be pushed never depends
// on comparing this machine's clock with the service's.
//
// Changes are marked only while tracking is on (logged in): a login forgets
// every watermark, and the first push after it sends every record anyway.
class PendingChanges : public BoxWriteGate {
 public:
  struct Mark {
    QString key;
    std::int64_t change = 0;
  };
  // A tracked box and the short code its marks are filed under.
  struct Tracked {
    Box* box;
    const char* code;
  };

  PendingChanges() = default;
  ~PendingChanges() override;
  PendingChanges(const PendingChanges&) = delete;
  PendingChanges& operator=(const PendingChanges&) = delete;

  // Reads the marks and becomes the write gate of the tracked boxes. Returns
  // false when the mark box carried no marks of an earlier run of the
  // tracking (new, recreated after damage, or data from before tracking):
  // then changes may have gone unmarked, and the caller forces a full sync.
  // Lives for the process: boxes of an earlier attach keep it as their gate
  // and are ignored.
  bool attach(Box& marks, std::vector<Tracked> tracked, std::function<bool()> isTracking);

  void beforeWrite(const Box& box, const std::vector<QString>& puts, const std::vector<QString>& removals) override;

  // The marks of one tracked box (by box name), in key order.
  std::vector<Mark> marks(const QString& boxName) const;
  std::size_t count(const QString& boxName) const;
  bool isPending(const QString& boxName, const QString& key) const;
  // Marks the keys as changed now, whatever the tracking.
  void mark(const QString& boxName, const std::vector<QString>& keys);
  // Makes the marks written so far durable.
  void flush();
  // Drops the marks that still carry the change numbers sent.
  void acknowledge(const QString& boxName, const std::vector<Mark>& sent);

  // While one lives, puts into tracked boxes are not marked (records taken
  // from the service are its own state). Removals still drop marks.
  class Quiet {
   public:
    explicit Quiet(PendingChanges& p) : _p(p) { ++_p._quiet; }
    ~Quiet() { --_p._quiet; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    PendingChanges& _p;
  };

 private:
  struct PerBox {
    QString code;
    std::map<QString, std::int64_t> marks;
  };
  PerBox* _of(const QString& boxName);
  const PerBox* _of(const QString& boxName) const;
  static QString _markKey(const QString& code, const QString& key);
  void _write(PerBox& per, const std::vector<QString>& keys, std::int64_t change);
  void _drop(PerBox& per, const std::vector<QString>& keys);

  Box* _box = nullptr;
  std::vector<const Box*> _tracked;
  std::map<QString, PerBox> _byBox;  // by box name
  std::function<bool()> _isTracking;
  std::int64_t _lastChange = 0;
  int _quiet = 0;
};

}  // namespace sonavi
