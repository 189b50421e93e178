#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "services/sync/sync_wire.h"

namespace sonavi {

class StorageService;

// The local records a push of one table sends now, in the box's key order,
// already in wire form. Without a watermark: every record not marked deleted
// (every link and log entry). With one: every record changed strictly after
// it, marked ones included (links by their adding time, log entries by their
// review time). Audio files without a folder never travel.
class SyncLocalData {
 public:
  explicit SyncLocalData(StorageService& storage) : _storage(storage) {}

  // An unknown table gives an empty list; the watermark is an API time text.
  std::vector<sync_wire::Json> getLocalData(const QString& table, const std::optional<QString>& lastSyncAt) const;

  std::vector<sync_wire::Json> getFolderData(const std::optional<DateTime>& since) const;
  std::vector<sync_wire::Json> getAudioFileData(const std::optional<DateTime>& since) const;
  std::vector<sync_wire::Json> getGroupData(const std::optional<DateTime>& since) const;
  std::vector<sync_wire::Json> getSentenceData(const std::optional<DateTime>& since) const;
  std::vector<sync_wire::Json> getWordData(const std::optional<DateTime>& since) const;
  std::vector<sync_wire::Json> getSentenceWordData(const std::optional<DateTime>& since) const;
  std::vector<sync_wire::Json> getReviewHistoryData(const std::optional<DateTime>& since) const;

 private:
  StorageService& _storage;
};

}  // namespace sonavi
