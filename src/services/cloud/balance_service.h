#pragma once

#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/balance_transaction.h"

namespace sonavi {

struct TransactionsPage {
  std::int64_t balance = 0;
  std::vector<BalanceTransaction> transactions;
  std::int64_t total = 0;
  std::int64_t page = 1;
  std::int64_t pageSize = 20;
};

// The points balance and its history on the service; both calls need a login.
class BalanceService {
 public:
  static constexpr int kPageSize = 20;

  QCoro::Task<std::int64_t> getBalance();
  // Dates are sent as UTC service texts, each only when given.
  QCoro::Task<TransactionsPage> getTransactions(std::int64_t page, std::optional<DateTime> startDate,
                                                std::optional<DateTime> endDate,
                                                std::optional<TransType> transType);
};

}  // namespace sonavi
