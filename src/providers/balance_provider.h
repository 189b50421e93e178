#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/balance_transaction.h"
#include "services/cloud/balance_service.h"

namespace sonavi {

class Box;

// The points account for the whole window: balance, the history paged 20 at
// a time with optional date and type filters, and a local copy of the
// unfiltered history in the "balance_cache" box. Only one history request
// runs at a time. Emits changed() after every change.
//
// Everything belongs to the logged-in account: the cache is stored with the
// user id and read only by that user; when the login changes to another
// account or none, the balance, history and filters are forgotten (a logout
// also empties the cache).
class BalanceProvider : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 balance READ balance NOTIFY changed)
  Q_PROPERTY(qint64 total READ total NOTIFY changed)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY changed)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
  Q_PROPERTY(QString error READ errorText NOTIFY changed)

 public:
  struct DateRange {
    DateTime start;
    DateTime end;
    // The name the range was chosen by ("昨天"), shown while it applies.
    QString label;
  };

  // Without a cache box, the application's "balance_cache" box is used.
  explicit BalanceProvider(QObject* parent = nullptr, Box* cache = nullptr);

  qint64 balance() const { return _balance; }
  const std::vector<BalanceTransaction>& transactions() const { return _transactions; }
  qint64 total() const { return _total; }
  std::int64_t currentPage() const { return _currentPage; }
  bool isLoading() const { return _isLoading; }
  bool isLoadingMore() const { return _isLoadingMore; }
  bool hasMore() const { return static_cast<qint64>(_transactions.size()) < _total; }
  const std::optional<QString>& error() const { return _error; }
  QString errorText() const { return _error.value_or(QString()); }
  const std::optional<DateRange>& dateRange() const { return _dateRange; }
  const std::optional<TransType>& transTypeFilter() const { return _transTypeFilter; }

  QCoro::Task<> fetchBalance();
  QCoro::Task<> fetchTransactions(bool reset = false);
  QCoro::Task<> loadMore();
  QCoro::Task<> refresh();
  // Store the filter and start a fresh first page without waiting.
  void setDateRange(std::optional<DateRange> range);
  void setTransTypeFilter(std::optional<TransType> type);
  void loadFromCache();
  void loadBalanceFromCache();
  void loadTransactionsFromCache();
  // Whether the cache holds a history of the logged-in user.
  bool hasCachedTransactions() const;

 signals:
  void changed();

 private:
  Box* cache() const;
  void _onLoginChanged();
  void _saveBalanceToCache();
  void _saveTransactionsToCache();

  BalanceService _service;
  Box* _cache;
  qint64 _balance = 0;
  std::vector<BalanceTransaction> _transactions;
  qint64 _total = 0;
  std::int64_t _currentPage = 1;
  bool _isLoading = false;
  bool _isLoadingMore = false;
  std::optional<QString> _error;
  std::optional<DateRange> _dateRange;
  std::optional<TransType> _transTypeFilter;
  // Counts resets; an answer to a request made before the latest reset is
  // for a list that no longer exists and is not stored.
  std::uint64_t _generation = 0;
  bool _refetchAfterRunning = false;
  // The user the values in memory belong to; empty when logged out.
  QString _owner;
};

}  // namespace sonavi
