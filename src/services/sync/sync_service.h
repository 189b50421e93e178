#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "models/sync_models.h"
#include "services/sync/sync_wire.h"

namespace sonavi {

class StorageService;
class ApiClient;

// Keeps the learning records of one account equal on all its devices. A run
// pushes every table's local changes, then pulls every table's changes since
// its watermark (the latest change time the service reported in the last
// pull that received records) and merges them. Started by the user only.
class SyncService {
 public:
  using ProgressCallback = std::function<void(const SyncProgress&)>;
  // Records per push request and per pull page: one size for both, the most
  // the service takes. Per request the client spends about a millisecond
  // whatever its size, so fewer, larger requests make a first sync of a
  // large library several times cheaper.
  static constexpr int kRecordsPerRequest = 500;
  static constexpr int kBatchSize = kRecordsPerRequest;
  static constexpr int kPageSize = kRecordsPerRequest;
  // Local data of a lower version predates the current sync format.
  static constexpr std::int64_t kDataVersion = 5;

  static SyncService& instance();

  // Failures of the push and pull are returned as a result with the user's
  // text; failures of the steps before (version check, removal of the
  // dependants of deleted records) are thrown.
  QCoro::Task<SyncResult> sync(ProgressCallback onProgress = {});
  // Forgets every watermark: the next run pushes and pulls everything.
  QCoro::Task<> resetForFullSync();
  // For each table in order, the number of records a push would send now.
  std::vector<std::pair<QString, std::int64_t>> getPendingSyncCounts() const;

  QCoro::Task<std::int64_t> _pushTable(QString table);
  QCoro::Task<std::int64_t> _pullTable(QString table, ProgressCallback onProgress);
  // Merges one pulled page: the put-all, then the deletion cascades.
  QCoro::Task<> _mergeRecords(QString table, sync_wire::Json records);
  std::optional<QString> _getLastSyncAt(const QString& table) const;
  QCoro::Task<> _saveLastSyncAt(QString table, QString time);
  QCoro::Task<> _checkAndResetForFullSync();
  // The user's text for an error, chosen by markers in its text form.
  static QString _formatErrorMessage(const QString& errorText);

 private:
  struct Refused {
    std::size_t index;  // in the batch
    QString code;
    QString reason;
  };
  static std::vector<Refused> _refusedOf(const sync_wire::Json& answer, std::size_t batchSize);

  SyncService();
  StorageService& _storage;
  ApiClient& _api;
  // The records the service refused in the run under way.
  std::vector<SyncRefusal> _refused;
};

}  // namespace sonavi
