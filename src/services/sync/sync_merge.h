#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "services/sync/sync_wire.h"
#include "store/value.h"

namespace sonavi {

class StorageService;

// How one pulled page meets the local box. Per record the latest change
// wins: a newer pulled copy replaces the local one (words and sentences
// whole, their review schedule included; the local path, storage type and
// creation times stay), an older one changes nothing. Links and log entries
// are only ever added.
//
// Every object of the page is read and checked before anything is touched:
// a page with one object of the wrong shape throws JsonTypeError and leaves
// every record, in memory and on disk, as it was.
class SyncMerge {
 public:
  // Records to write in one put-all (key order of first appearance) and keys
  // to hand to the deletion cascades afterwards.
  struct Plan {
    std::vector<std::pair<QString, Value>> puts;
    std::vector<QString> deletes;
  };

  explicit SyncMerge(StorageService& storage) : _storage(storage) {}

  // Reads the page, then applies the collect rules to the live records.
  Plan collectPage(const QString& table, const sync_wire::Json& records);
  // The whole merge of one page: collect, one put-all into the table's box,
  // then the deletion cascades for the keys the service reported deleted.
  void mergePage(const QString& table, const sync_wire::Json& records);

 private:
  StorageService& _storage;
};

}  // namespace sonavi
