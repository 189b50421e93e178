/*
 * Reads the points balance and one page of its history for the logged-in user. Both calls check
 * the login before any request and then turn the JSON answer into typed values. A missing or
 * malformed transaction list makes the call fail rather than look like an empty history.
 */
#include "services/cloud/balance_service.h"

#include "services/cloud/api_client.h"
#include "services/storage/storage_service.h"
#include "utils/app_exception.h"
#include "utils/json_fields.h"

namespace sonavi {

namespace jf = json_fields;

namespace {
// Throws inside the calling coroutine, so the caller meets the error when it awaits the task.
void requireLogin() {
  if (!StorageService::instance().getSettings()->isLoggedIn()) {
    throw AppException(QStringLiteral("请登录后使用此功能"));
  }
}
}  // namespace

QCoro::Task<std::int64_t> BalanceService::getBalance() {
  requireLogin();
  const HttpResponse response = co_await ApiClient::instance().get(QStringLiteral("/api/user/balance"));
  co_return jf::integer(jf::object(response.data, "balance response"), "balance");
}

QCoro::Task<TransactionsPage> BalanceService::getTransactions(std::int64_t page, std::optional<DateTime> startDate,
                                                              std::optional<DateTime> endDate,
                                                              std::optional<TransType> transType) {
  requireLogin();
  QList<std::pair<QString, QString>> items;
  items.append(std::make_pair(QStringLiteral("page"), QString::number(page)));
  items.append(std::make_pair(QStringLiteral("pageSize"), QString::number(kPageSize)));
  // Each filter is left out of the query when not given, instead of being sent empty.
  if (startDate) items.append(std::make_pair(QStringLiteral("startDate"), AppDateUtils::toApiString(*startDate)));
  if (endDate) items.append(std::make_pair(QStringLiteral("endDate"), AppDateUtils::toApiString(*endDate)));
  if (transType) items.append(std::make_pair(QStringLiteral("transType"), QString::number(transTypeCode(*transType))));
  const QUrlQuery query = makeQuery(items);

  const HttpResponse response =
      co_await ApiClient::instance().get(QStringLiteral("/api/user/balance/transactions"), query);
  const auto& data = jf::object(response.data, "transactions response");
  TransactionsPage result;
  result.balance = jf::integer(data, "balance");
  // A missing key becomes null and fails the array check; an empty array passes and gives a page
  // with no entries.
  const auto& list = data.contains("transactions") ? data["transactions"] : nlohmann::ordered_json();
  if (!list.is_array()) jf::typeError(list, "List", "transactions");
  for (const auto& item : list) result.transactions.push_back(BalanceTransaction::fromJson(item));
  // The paging values come from the answer, not from what was asked for.
  result.total = jf::integer(data, "total");
  result.page = jf::integer(data, "page");
  result.pageSize = jf::integer(data, "pageSize");
  co_return result;
}

}  // namespace sonavi
