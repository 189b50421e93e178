#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sonavi {

// One progress event of a sync run.
struct SyncProgress {
  QString phase;  // "push" or "pull"
  QString table;
  std::int64_t current = 0;
  std::int64_t total = 0;  // at most 0: unknown
  bool operator==(const SyncProgress&) const = default;
};

// Counts by name, in the order they were recorded.
using SyncCounts = std::vector<std::pair<QString, std::int64_t>>;

// A record of this device that the service refused to take, and why (its
// text for the user). The run goes on without it.
struct SyncRefusal {
  QString table;
  QString key;
  QString reason;
  bool operator==(const SyncRefusal&) const = default;
};

// The outcome of a sync run. On success the counts hold "push_<table>" for
// every table, then "pull_<table>"; on failure they are empty.
struct SyncResult {
  bool success = false;
  std::optional<QString> errorMessage;
  SyncCounts counts;
  // Records the service refused in this run (the others were taken).
  std::vector<SyncRefusal> refused;
  // The run was a full one because a data file of this device was found
  // damaged at a start.
  bool fullAfterDamage = false;

  std::optional<std::int64_t> count(const QString& name) const {
    for (const auto& [k, v] : counts) {
      if (k == name) return v;
    }
    return std::nullopt;
  }
};

}  // namespace sonavi
