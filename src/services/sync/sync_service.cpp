#include "services/sync/sync_service.h"

#include <QDebug>
#include <typeinfo>

#include "services/cloud/api_client.h"
#include "services/storage/pending_changes.h"
#include "services/storage/storage_service.h"
#include "services/sync/library_account.h"
#include "services/sync/sync_deletions.h"
#include "services/sync/sync_local_data.h"
#include "services/sync/sync_merge.h"
#include "services/sync/sync_tables.h"
#include "utils/error_utils.h"
#include "utils/json_fields.h"

namespace sonavi {

namespace jf = json_fields;
using sync_wire::Json;

namespace {

void report(const SyncService::ProgressCallback& onProgress, const char* phase, const QString& table,
            std::int64_t current, std::int64_t total) {
  // The callback is optional, and calling an empty std::function would throw
  // std::bad_function_call.
  if (onProgress) onProgress(SyncProgress{QString::fromLatin1(phase), table, current, total});
}

// An absent key and an explicit null look alike to the caller. The result refers into body or to a
// static null, so body must outlive it.
const Json& member(const Json& body, const char* key) {
  static const Json null;
  auto it = body.find(key);
  return it == body.end() ? null : *it;
}

}  // namespace

SyncService& SyncService::instance() {
  static SyncService service;
  return service;
}

SyncService::SyncService() : _storage(StorageService::instance()), _api(ApiClient::instance()) {}

QCoro::Task<SyncResult> SyncService::sync(ProgressCallback onProgress) {
  SyncCounts counts;
  // Never into another account's data unasked: the screens and the tool ask first.
  LibraryAccount account(_storage);
  if (account.needsMergeConsent()) {
    qDebug().noquote() << "[SyncService] 同步未开始: 登录的账号不是本资料库上次同步的账号";
    co_return SyncResult{false, account.mergeRefusal(), {}};
  }
  account.bindToCurrentAccount();
  _refused.clear();
  // Damage found at a start made this run a full one; it ends the notice.
  const bool afterDamage = !_storage.damagedBeforeFullSync().isEmpty();
  co_await _checkAndResetForFullSync();
  SyncDeletions(_storage).cascadeDeleteBeforePush();

  QString failure;
  QString failureType;
  QString loginMoved;
  try {
    for (const auto& t : kSyncTables) {
      const QString table = QString::fromLatin1(t.name);
      report(onProgress, "push", table, 0, 1);
      counts.emplace_back(QStringLiteral("push_") + table, co_await _pushTable(table));
    }
    for (const auto& t : kSyncTables) {
      const QString table = QString::fromLatin1(t.name);
      report(onProgress, "pull", table, 0, 1);
      counts.emplace_back(QStringLiteral("pull_") + table, co_await _pullTable(table, onProgress));
    }
    SyncDeletions(_storage).deleteLogicallyDeletedAfterPush();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
    failureType = QString::fromLatin1(typeid(e).name());
    loginMoved = loginMovedText(e);
  }
  if (!failure.isNull()) {
    qDebug().noquote() << "[SyncService] 同步失败: " + failure;
    // C++ exceptions carry no stack; the error's type is what is known.
    qDebug().noquote() << "[SyncService] 堆栈: " + failureType;
    co_return SyncResult{false, loginMoved.isEmpty() ? _formatErrorMessage(failure) : loginMoved, {},
                         std::move(_refused)};
  }
  qDebug().noquote() << "[SyncService] 同步成功";
  if (afterDamage) _storage.setDamagedBeforeFullSync({});
  co_return SyncResult{true, std::nullopt, std::move(counts), std::move(_refused), afterDamage};
}

QCoro::Task<> SyncService::resetForFullSync() {
  auto settings = _storage.getSettings();
  settings->lastSyncAtByTable.reset();
  _storage.saveSettings(settings);
  co_return;
}

// Passes the same watermark flag to SyncLocalData as _pushTable does; the two must stay alike or
// the counts would differ from what is sent.
std::vector<std::pair<QString, std::int64_t>> SyncService::getPendingSyncCounts() const {
  std::vector<std::pair<QString, std::int64_t>> out;
  const SyncLocalData local(_storage);
  for (const auto& t : kSyncTables) {
    const QString table = QString::fromLatin1(t.name);
    out.emplace_back(table, local.countLocalData(table, _getLastSyncAt(table).has_value()));
  }
  return out;
}

QCoro::Task<std::int64_t> SyncService::_pushTable(QString table) {
  auto records = SyncLocalData(_storage).getLocalData(table, _getLastSyncAt(table).has_value());
  if (records.empty()) co_return 0;
  // Counted as sent: the records the service took.
  const std::size_t refusedBefore = _refused.size();
  const std::int64_t count = static_cast<std::int64_t>(records.size());
  const QString boxName = QString::fromLatin1(syncTable(table)->box);
  // A record whose change time the service refuses as far ahead of its own
  // was stamped by a clock that was off: it is stamped again in the
  // service's time (known from the answer) and sent once more in this run.
  for (int pass = 0; pass < 2 && !records.empty(); ++pass) {
    std::vector<QString> ahead;
    for (std::size_t start = 0; start < records.size(); start += kBatchSize) {
      const std::size_t end = std::min(records.size(), start + kBatchSize);
      Json body = Json::object();
      body["table"] = table.toStdString();
      body["records"] = Json::array();
      std::vector<PendingChanges::Mark> sent;
      for (std::size_t i = start; i < end; ++i) {
        body["records"].push_back(std::move(records[i].wire));
        if (records[i].change) sent.push_back({records[i].key, *records[i].change});
      }
      const HttpResponse response = co_await _api.post(QStringLiteral("/api/sync/push"), std::move(body));
      // The service has the batch: its changes are no longer pending, unless
      // a record changed again while the batch was on the way. A refused
      // record is not sent again until it changes: the run reports it.
      _storage.pendingChanges().acknowledge(boxName, sent);
      for (const Refused& r : _refusedOf(response.data, end - start)) {
        const QString& key = records[start + r.index].key;
        if (pass == 0 && r.code == QLatin1String("TIME_AHEAD")) {
          ahead.push_back(key);
          continue;
        }
        qDebug().noquote() << "[SyncService] 服务器拒绝了记录: " + table + ", 键 \"" + key.left(40) + "\", 原因: " +
                                  r.reason;
        _refused.push_back({table, key, r.reason});
      }
    }
    records = SyncLocalData(_storage).restamped(table, ahead);
  }
  co_return count - static_cast<std::int64_t>(_refused.size() - refusedBefore);
}

// The records of one push the service refused: the "refused" list of its
// answer (older services answer without one). An entry that names no record
// of the batch is left out.
std::vector<SyncService::Refused> SyncService::_refusedOf(const Json& answer, std::size_t batchSize) {
  std::vector<Refused> out;
  if (!answer.is_object()) return out;
  const Json& list = member(answer, "refused");
  if (!list.is_array()) return out;
  for (const Json& r : list) {
    if (!r.is_object()) continue;
    const Json& index = member(r, "index");
    if (!index.is_number_integer() || index.get<std::int64_t>() < 0 ||
        index.get<std::int64_t>() >= static_cast<std::int64_t>(batchSize))
      continue;
    const Json& code = member(r, "code");
    const Json& reason = member(r, "error");
    out.push_back({static_cast<std::size_t>(index.get<std::int64_t>()),
                   code.is_string() ? QString::fromStdString(code.get<std::string>()) : QString(),
                   reason.is_string() ? QString::fromStdString(reason.get<std::string>())
                                      : QStringLiteral("服务器拒绝了此记录")});
  }
  return out;
}

QCoro::Task<std::int64_t> SyncService::_pullTable(QString table, ProgressCallback onProgress) {
  // Read once before the loop, so that each page asks from the same starting point and the offsets
  // count through the same list.
  const std::optional<QString> since = _getLastSyncAt(table);
  std::int64_t offset = 0;
  std::int64_t received = 0;
  std::optional<QString> latest;
  bool more = true;
  while (more) {
    Json body = Json::object();
    body["table"] = table.toStdString();
    body["lastSyncAt"] = since ? Json(since->toStdString()) : Json(nullptr);
    body["offset"] = offset;
    body["limit"] = kPageSize;
    const HttpResponse response = co_await _api.post(QStringLiteral("/api/sync/pull"), std::move(body));
    // data, records and hasMore are references into response, which therefore has to live until
    // the end of the round.
    const Json& data = jf::object(response.data, "pull response");
    const Json& records = member(data, "records");
    if (!records.is_null() && !records.is_array()) jf::typeError(records, "List?", "records");
    const Json& hasMore = member(data, "hasMore");
    if (!hasMore.is_null() && !hasMore.is_boolean()) jf::typeError(hasMore, "bool?", "hasMore");
    const std::optional<QString> maxUpdatedAt = jf::optText(data, "maxUpdatedAt");
    // A missing or null hasMore ends the loop.
    more = hasMore.is_boolean() && hasMore.get<bool>();

    if (records.is_array() && !records.empty()) {
      co_await _mergeRecords(table, records);
      received += static_cast<std::int64_t>(records.size());
    }
    // The full number is unknown while pages follow, so the total allows for one more page: 500
    // received with more to come is reported as 500 of 1000, and the last page as equal numbers.
    report(onProgress, "pull", table, received, more ? received + kPageSize : received);
    // A page without maxUpdatedAt leaves the value of an earlier page in place.
    if (maxUpdatedAt) latest = maxUpdatedAt;
    // The service may end a page early (it keeps answers to a few megabytes): the next page
    // starts after the rows this one held, or rows would be skipped. Counting too few only
    // brings a row twice, which the merge takes as it is.
    offset += records.is_array() && !records.empty() ? static_cast<std::int64_t>(records.size()) : kPageSize;
  }
  if (received > 0 && latest) {
    // The merged records, and what their deletions removed, reach the disk
    // before the watermark that says they are here.
    for (const auto& t : kSyncTables) syncBox(_storage, QString::fromLatin1(t.name))->flush();
    _storage.pendingChanges().flush();
    co_await _saveLastSyncAt(table, *latest);
  }
  co_return received;
}

// A throw from mergePage passes through _pullTable before the watermark is saved, so the next run
// asks for the same changes again.
QCoro::Task<> SyncService::_mergeRecords(QString table, Json records) {
  if (records.is_array() && records.empty()) co_return;
  SyncMerge(_storage).mergePage(table, records);
}

std::optional<QString> SyncService::_getLastSyncAt(const QString& table) const {
  const auto& map = _storage.getSettings()->lastSyncAtByTable;
  if (!map || !map->contains(table)) return std::nullopt;
  return map->value(table);
}

QCoro::Task<> SyncService::_saveLastSyncAt(QString table, QString time) {
  // The time is parsed before the settings are touched, so an unreadable one throws and leaves the
  // old watermark standing.
  const auto instant = jf::parseTime(time);
  if (!instant) throw JsonTypeError(("FormatException: invalid date format \"" + time + "\"").toStdString());
  auto settings = _storage.getSettings();
  // Starts from the existing map so that the watermarks of the other tables are kept.
  TextMap map = settings->lastSyncAtByTable.value_or(TextMap{});
  map.insert(table, AppDateUtils::toApiString(*instant));
  settings->lastSyncAtByTable = map;
  _storage.saveSettings(settings);
  co_return;
}

QCoro::Task<> SyncService::_checkAndResetForFullSync() {
  auto settings = _storage.getSettings();
  // With stored version 4 and kDataVersion 5 the watermarks are dropped and 5 is stored in the
  // same save, so the next run returns here and syncs from its watermarks again.
  if (settings->syncDataVersion >= kDataVersion) co_return;
  settings->lastSyncAtByTable.reset();
  settings->syncDataVersion = kDataVersion;
  _storage.saveSettings(settings);
}

QString SyncService::_formatErrorMessage(const QString& text) {
  struct Rule {
    const char* markers[3];  // unused places are null
    const char* message;
  };
  // The first row with a matching marker wins, so order matters: "SocketException: Connection
  // refused" gets the message of the "Connection refused" row, not the more general one below it.
  static const Rule rules[] = {
      {{"is not a subtype", "type cast", "NoSuchMethod"}, "数据解析失败，请检查数据完整性或联系客服"},
      {{"Connection refused"}, "无法连接到服务器，请检查网络连接或稍后重试"},
      {{"SocketException", "connection error"}, "网络连接失败，请检查网络设置"},
      {{"receive timeout", "TimeoutException"}, "服务器响应超时，请稍后重试"},
      {{"500", "Server error"}, "服务器内部错误，请联系管理员"},
      // An ended login is told as such: it comes before the other client
      // errors, since its text carries "Client error" too.
      {{"401", "Unauthorized"}, "登录已过期，请重新登录"},
      {{"400", "Client error"}, "请求参数错误，请稍后重试"},
  };
  for (const Rule& rule : rules) {
    for (const char* marker : rule.markers) {
      if (marker && text.contains(QString::fromLatin1(marker), Qt::CaseSensitive)) return QString::fromUtf8(rule.message);
    }
  }
  return QStringLiteral("同步失败，请稍后重试");
}

}  // namespace sonavi
