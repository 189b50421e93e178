/*
 * Fetches the points balance and history from the cloud service, keeps them in memory for the
 * window and mirrors them in a cache box tagged with the owner's id. Requests are coroutines that
 * can outlast a filter change, a login change or the provider itself, so each remembers the
 * generation it started under and stores its answer only if that is still current. A history reset
 * raises the generation, and if a request is running, the new one waits until it has finished.
 * Cached values are read only when the stored owner matches the logged-in user.
 */
#include "providers/balance_provider.h"

#include <QDebug>
#include <QPointer>

#include "services/cloud/auth_state.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "store/box.h"
#include "store/value.h"

namespace sonavi {

namespace {

const QString kBalanceKey = QStringLiteral("balance");
const QString kTransactionsKey = QStringLiteral("transactions");
const QString kTotalKey = QStringLiteral("totalTransactions");
// The user id the cached balance and history belong to.
const QString kOwnerKey = QStringLiteral("userId");

// The logged-in user's id, or empty when nobody is logged in.
QString currentUserId() {
  // Settings cannot be read before storage is initialized; until then nobody counts as logged in.
  if (!StorageService::instance().isInitialized()) return QString();
  const auto settings = StorageService::instance().getSettings();
  return settings->isLoggedIn() ? settings->userId.value_or(QString()) : QString();
}

Value toValue(const nlohmann::ordered_json& j) {
  // Integers are tested before numbers in general, because is_number() is also true for them and
  // they would turn into doubles.
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  if (j.is_number()) return Value(j.get<double>());
  if (j.is_string()) return Value(QString::fromStdString(j.get<std::string>()));
  if (j.is_boolean()) return Value(j.get<bool>());
  if (j.is_object()) {
    ValueMap m;
    for (const auto& [k, v] : j.items()) m.emplace_back(Value(QString::fromStdString(k)), toValue(v));
    return Value(std::move(m));
  }
  if (j.is_array()) {
    ValueList l;
    for (const auto& v : j) l.push_back(toValue(v));
    return Value(std::move(l));
  }
  // JSON null ends up here as an empty Value.
  return Value();
}

nlohmann::ordered_json toJson(const Value& v) {
  if (v.isInt()) return v.toInt();
  if (v.isReal()) return v.toReal();
  if (v.isText()) return v.toText().toStdString();
  if (v.isBool()) return v.toBool();
  if (v.isMap()) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    for (const auto& [k, val] : v.toMap()) {
      // JSON object keys must be text, so map entries with other keys are left out.
      if (k.isText()) o[k.toText().toStdString()] = toJson(val);
    }
    return o;
  }
  if (v.isList()) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const auto& e : v.toList()) a.push_back(toJson(e));
    return a;
  }
  return nullptr;
}

// Writes the entries together with the id of the user they belong to.
void putCache(Box* box, std::vector<std::pair<QString, Value>> entries) {
  if (!box) return;
  const QString owner = currentUserId();
  // Without a user the entries would have no owner, so nothing is written.
  if (owner.isEmpty()) return;
  // The owner goes into the same putAll as the data, so the two are handed over together.
  entries.emplace_back(kOwnerKey, Value(owner));
  try {
    box->putAll(std::move(entries));
  } catch (const std::exception& e) {
    // A failed write is only logged; the values in memory stay in use.
    qDebug().noquote() << "[BalanceProvider] 缓存写入失败: " + QString::fromUtf8(e.what());
  }
}

// Whether the cached entries are the logged-in user's.
bool cacheIsCurrentUsers(Box* box) {
  if (!box) return false;
  const QString owner = currentUserId();
  const Value stored = box->get(kOwnerKey);
  // Logged out is never a match, even if the stored id were empty text.
  return !owner.isEmpty() && stored.isText() && stored.toText() == owner;
}

}  // namespace

BalanceProvider::BalanceProvider(QObject* parent, Box* cache) : QObject(parent), _cache(cache) {
  _owner = currentUserId();
  connect(&AuthState::instance(), &AuthState::changed, this, &BalanceProvider::_onLoginChanged);
}

void BalanceProvider::_onLoginChanged() {
  const QString user = currentUserId();
  // The signal may come without a change of user; the data then stays.
  if (user == _owner) return;
  // Another account, or none: nothing of the last one stays in view, and
  // answers still on their way for it are dropped.
  _owner = user;
  _balance = 0;
  _transactions.clear();
  _total = 0;
  _currentPage = 1;
  _error.reset();
  _dateRange.reset();
  _transTypeFilter.reset();
  _refetchAfterRunning = false;
  // Makes requests still running for the last user fail their generation check when they return.
  ++_generation;
  // On a direct switch to another account the old cache stays in the box, hidden by the owner
  // check, until the new user's entries are written.
  if (user.isEmpty()) {
    if (Box* box = cache()) {
      try {
        box->deleteAll({kBalanceKey, kTransactionsKey, kTotalKey, kOwnerKey});
      } catch (const std::exception& e) {
        qDebug().noquote() << "[BalanceProvider] 缓存清除失败: " + QString::fromUtf8(e.what());
      }
    }
  }
  emit changed();
}

Box* BalanceProvider::cache() const {
  if (_cache) return _cache;
  return HiveLifecycleService::instance().store().box(QStringLiteral("balance_cache"));
}

QCoro::Task<> BalanceProvider::fetchBalance() {
  QPointer<BalanceProvider> self(this);
  const std::uint64_t generation = _generation;
  try {
    const std::int64_t balance = co_await _service.getBalance();
    // The provider may have been destroyed or reset while waiting, so self is tested before any
    // member is read. A history reset also drops this answer; the history page brings a balance of
    // its own.
    if (!self || generation != _generation) co_return;
    _balance = balance;
    _error.reset();
    _saveBalanceToCache();
  } catch (const std::exception& e) {
    if (!self || generation != _generation) co_return;
    _error = QString::fromUtf8(e.what());
  }
  emit changed();
}

QCoro::Task<> BalanceProvider::fetchTransactions(bool reset) {
  if (reset) {
    _currentPage = 1;
    _transactions.clear();
    // Raised even when a request is running, so that request's answer for the old list is
    // discarded.
    ++_generation;
  }
  if (_isLoading || _isLoadingMore) {
    // Several resets during one request lead to a single new request. A call without reset is
    // simply dropped, as the running request is already fetching.
    if (reset) {
      _refetchAfterRunning = true;
      emit changed();
    }
    co_return;
  }
  (_currentPage == 1 ? _isLoading : _isLoadingMore) = true;
  _error.reset();
  emit changed();

  QPointer<BalanceProvider> self(this);
  // Taken after the reset above has raised the counter, so only a later reset or login change
  // makes this request outdated.
  const std::uint64_t generation = _generation;
  // The filters are copied before the wait, so the decision to cache below concerns what this
  // request asked for.
  const auto range = _dateRange;
  const auto type = _transTypeFilter;
  std::optional<TransactionsPage> page;
  std::optional<QString> failure;
  try {
    page = co_await _service.getTransactions(_currentPage, range ? std::optional(range->start) : std::nullopt,
                                             range ? std::optional(range->end) : std::nullopt, type);
  } catch (const std::exception& e) {
    // Only recorded here, so that success and failure both pass through the code below that clears
    // the loading flags.
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;

  // An outdated answer changes neither list nor error, but the flags are still cleared because the
  // request is over.
  if (generation == _generation) {
    if (page) {
      _balance = page->balance;
      if (_currentPage == 1) {
        _transactions = std::move(page->transactions);
      } else {
        for (auto& t : page->transactions) _transactions.push_back(std::move(t));
      }
      _total = page->total;
      // Points at the page to ask for next: after page 1 it is 2, and that answer is appended
      // instead of replacing the list.
      _currentPage = page->page + 1;
      _error.reset();
      // A filtered list must not be cached, since loading it later would present it as the whole
      // history.
      if (!range && !type) {
        _saveBalanceToCache();
        _saveTransactionsToCache();
      }
    } else {
      _error = failure;
    }
  }
  // Must come before the repeated request below, which would otherwise return at its loading
  // check.
  _isLoading = false;
  _isLoadingMore = false;
  emit changed();

  // A reset came while this request ran: its answer was for the old list,
  // so ask again for the first page under the filters now set.
  if (_refetchAfterRunning) {
    _refetchAfterRunning = false;
    // No reset is needed: the one that set the flag already emptied the list and went back to page
    // 1.
    co_await fetchTransactions(false);
  }
}

QCoro::Task<> BalanceProvider::loadMore() {
  // With 20 of 45 entries held another page is fetched; at 45 nothing is.
  if (hasMore() && !_isLoadingMore) co_await fetchTransactions();
}

QCoro::Task<> BalanceProvider::refresh() {
  QPointer<BalanceProvider> self(this);
  co_await fetchBalance();
  if (!self) co_return;
  co_await fetchTransactions(true);
}

void BalanceProvider::setDateRange(std::optional<DateRange> range) {
  // Stored before the fetch, which copies the filters when it starts its request.
  _dateRange = range;
  QCoro::connect(fetchTransactions(true), this, [] {});
}

void BalanceProvider::setTransTypeFilter(std::optional<TransType> type) {
  _transTypeFilter = type;
  QCoro::connect(fetchTransactions(true), this, [] {});
}

void BalanceProvider::loadFromCache() {
  loadBalanceFromCache();
  loadTransactionsFromCache();
}

bool BalanceProvider::hasCachedTransactions() const {
  Box* box = cache();
  return cacheIsCurrentUsers(box) && box->get(kTransactionsKey).isList();
}

void BalanceProvider::loadBalanceFromCache() {
  Box* box = cache();
  // Another user's cache is treated like a missing one, so the balance shown is 0.
  if (!cacheIsCurrentUsers(box)) box = nullptr;
  const Value v = box ? box->get(kBalanceKey) : Value();
  _balance = v.isInt() ? v.toInt() : 0;
  emit changed();
}

void BalanceProvider::loadTransactionsFromCache() {
  Box* box = cache();
  if (!cacheIsCurrentUsers(box)) box = nullptr;
  const Value list = box ? box->get(kTransactionsKey) : Value();
  if (list.isList()) {
    _transactions.clear();
    for (const Value& element : list.toList()) {
      // Each record is converted on its own, so one unreadable record does not cost the rest.
      try {
        _transactions.push_back(BalanceTransaction::fromCachedJson(toJson(element)));
      } catch (const std::exception& e) {
        qDebug().noquote() << "[BalanceProvider] 缓存记录无法读取，已跳过: " + QString::fromUtf8(e.what());
      }
    }
  }
  const Value total = box ? box->get(kTotalKey) : Value();
  _total = total.isInt() ? total.toInt() : 0;
  // Continues after the loaded pages of 20: 40 entries give 40 / 20 + 1 = 3, an empty list gives
  // page 1.
  _currentPage = _transactions.empty() ? 1 : static_cast<std::int64_t>(_transactions.size()) / 20 + 1;
  emit changed();
}

void BalanceProvider::_saveBalanceToCache() {
  // The first balance of an account drops the history another account left.
  Box* box = cache();
  // Has to happen before putCache writes the new owner id; after that the old history would pass
  // as this user's.
  if (box && !cacheIsCurrentUsers(box)) {
    try {
      box->deleteAll({kTransactionsKey, kTotalKey});
    } catch (const std::exception& e) {
      qDebug().noquote() << "[BalanceProvider] 缓存清除失败: " + QString::fromUtf8(e.what());
    }
  }
  std::vector<std::pair<QString, Value>> entries;
  entries.emplace_back(kBalanceKey, Value(static_cast<std::int64_t>(_balance)));
  putCache(box, std::move(entries));
}

void BalanceProvider::_saveTransactionsToCache() {
  ValueList list;
  list.reserve(_transactions.size());
  // Writes the complete list held in memory, earlier pages included, because the entry is replaced
  // as a whole.
  for (const auto& t : _transactions) list.push_back(toValue(t.toJson()));
  std::vector<std::pair<QString, Value>> entries;
  entries.emplace_back(kTransactionsKey, Value(std::move(list)));
  // The total is kept too, so hasMore() can still tell after a load from the cache whether pages
  // are missing.
  entries.emplace_back(kTotalKey, Value(static_cast<std::int64_t>(_total)));
  putCache(cache(), std::move(entries));
}

}  // namespace sonavi
