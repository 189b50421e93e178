// The points account of each user: the balance and the list of transactions that made it.
// Transaction types on the wire: 1 gift, 2 recognition, 3 recognition refund, 4 purchase,
// 5 refund deduction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.h"
#include "http/json_fields.h"

namespace sonavi::service {

enum class TransType : int { gift = 1, asr = 2, asrRefund = 3, purchase = 4, refund = 5 };

struct TransactionQuery {
  int64_t page = 1;
  int64_t pageSize = 20;
  std::optional<int64_t> startMs;  // inclusive
  std::optional<int64_t> endMs;    // inclusive
  std::optional<int> transType;
};

class PointsLedger {
 public:
  explicit PointsLedger(Database& db);

  int64_t balance(const std::string& accountId);
  // Adds (points > 0) or takes (points <= 0) points and records the transaction; taking more than
  // the balance is refused with INSUFFICIENT_BALANCE and changes nothing. Joins the caller's
  // transaction when there is one. Returns the balance after it.
  int64_t apply(const std::string& accountId, int64_t points, TransType type, const std::string& note);
  // {"transactions", "balance", "total", "page", "pageSize"}, newest first.
  Json transactions(const std::string& accountId, const TransactionQuery& query);

 private:
  Database& _db;
};

}  // namespace sonavi::service
