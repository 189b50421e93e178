#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "services/sync/sync_wire.h"

namespace sonavi {

class StorageService;

// The local records a push of one table sends now, in the box's key order,
// already in wire form. A table without a watermark (never pulled since the
// last login or full sync) sends every record, deletion marks included; a
// table with one sends the records changed on this machine and not yet
// acknowledged by the service. Audio files without a folder never travel.
class SyncLocalData {
 public:
  // One record to send and the pending change it carries, if any.
  struct Outgoing {
    QString key;
    sync_wire::Json wire;
    std::optional<std::int64_t> change;
  };

  explicit SyncLocalData(StorageService& storage) : _storage(storage) {}

  // An unknown table gives an empty list. Marks of records that cannot
  // travel (gone, or an audio file without a folder) are dropped here.
  std::vector<Outgoing> getLocalData(const QString& table, bool hasWatermark) const;
  // How many records getLocalData would give, without building or encoding
  // any of them.
  std::int64_t countLocalData(const QString& table, bool hasWatermark) const;
  // Stamps the named records again in the service's time now (their change
  // time was refused as far ahead of it: this clock was off when they were
  // changed) and gives them to send again. Each is a change of this machine.
  std::vector<Outgoing> restamped(const QString& table, const std::vector<QString>& keys) const;

 private:
  StorageService& _storage;
};

}  // namespace sonavi
