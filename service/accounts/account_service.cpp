#include "accounts/account_service.h"

#include <algorithm>

#include "http/api_error.h"
#include "common/crypto.h"
#include "common/time_text.h"
#include "common/utf8_text.h"

namespace sonavi::service {

namespace {

constexpr int64_t minuteMs = 60 * 1000;
constexpr int64_t hourMs = 60 * minuteMs;

ApiError unauthorized(const std::string& code, const std::string& detail) {
  return ApiError(401, code, "登录已失效，请重新登录", detail);
}

ApiError rateLimited(const std::string& detail) {
  return ApiError(429, "RATE_LIMITED", "操作过于频繁，请稍后再试", detail);
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string normaliseEmail(const std::string& email) {
  std::string value = trimmed(email);
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto at = value.find('@');
  const bool ok = value.size() <= 254 && at != std::string::npos && at > 0 && at == value.rfind('@') &&
                  value.find('.', at) != std::string::npos && value.back() != '.' &&
                  std::none_of(value.begin(), value.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
  if (!ok) throw ApiError(400, "INVALID_EMAIL", "邮箱地址格式不正确", "not an e-mail address");
  return value;
}

AccountService::AccountService(Database& db, PointsLedger& ledger, const ServiceConfig& config,
                               std::function<void(const std::string&, const std::string&)> codeSink)
    : _db(db), _ledger(ledger), _config(config), _codeSink(std::move(codeSink)) {
  Database::Transaction tx(_db);
  _db.exec(
      std::string("CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
      " created_at BIGINT NOT NULL);"
      // Codes of older versions (one per address) are dropped: whoever held one asks again.
      "DROP TABLE IF EXISTS login_codes;"
      "CREATE TABLE IF NOT EXISTS sent_codes (id ") +
      _db.autoIdColumn() +
      ", email TEXT NOT NULL,"
      " code_hash TEXT NOT NULL, sent_at BIGINT NOT NULL, expires_at BIGINT NOT NULL,"
      " attempts_left BIGINT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS sent_codes_by_email ON sent_codes (email);"
      "CREATE TABLE IF NOT EXISTS login_clients (email TEXT NOT NULL, client TEXT NOT NULL,"
      " last_login_at BIGINT NOT NULL, PRIMARY KEY (email, client));"
      "CREATE TABLE IF NOT EXISTS login_events (kind TEXT NOT NULL, subject TEXT NOT NULL, at BIGINT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS login_events_by_subject ON login_events (kind, subject, at);"
      "CREATE TABLE IF NOT EXISTS devices (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, device_name TEXT,"
      " fingerprint TEXT, created_at BIGINT NOT NULL, last_active_at BIGINT NOT NULL,"
      " revoked BIGINT NOT NULL DEFAULT 0);"
      "CREATE INDEX IF NOT EXISTS devices_by_account ON devices (account_id);"
      "CREATE TABLE IF NOT EXISTS tokens (token_hash TEXT PRIMARY KEY, account_id TEXT NOT NULL,"
      " device_id TEXT NOT NULL, expires_at BIGINT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS tokens_by_device ON tokens (device_id);"
      // Tokens ended by a later login of the same device (another data folder on the same
      // machine, say), kept until they would have expired, so that a call with one is told why.
      "CREATE TABLE IF NOT EXISTS replaced_tokens (token_hash TEXT PRIMARY KEY, device_id TEXT NOT NULL,"
      " expires_at BIGINT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS replaced_tokens_by_age ON replaced_tokens (expires_at);");
  // The client address a code was asked from; codes of older versions have none and match no login.
  bool hasClient = true;
  if (_db.engine() == Engine::sqlite) {
    auto st = _db.prepare("SELECT COUNT(*) FROM pragma_table_info('sent_codes') WHERE name = 'client'");
    st.step();
    hasClient = st.integer(0) > 0;
    st.step();
  }
  if (_db.engine() == Engine::postgresql)
    _db.exec("ALTER TABLE sent_codes ADD COLUMN IF NOT EXISTS client TEXT NOT NULL DEFAULT ''");
  else if (!hasClient)
    _db.exec("ALTER TABLE sent_codes ADD COLUMN client TEXT NOT NULL DEFAULT ''");
  tx.commit();
}

void AccountService::sendCode(const std::string& rawEmail, const std::string& clientAddress) {
  const std::string email = normaliseEmail(rawEmail);
  const std::string code = randomDigits(6);
  {
    Database::Transaction tx(_db, {"email " + email, "client " + clientAddress});
    const int64_t now = nowMs();
    _db.prepare("DELETE FROM sent_codes WHERE expires_at <= ?").bind(1, now).run();
    _db.prepare("DELETE FROM login_events WHERE at <= ?").bind(1, now - hourMs).run();
    const std::string pair = clientAddress + '\n' + email;
    const bool known = _knownClient(email, clientAddress);
    if (_eventsInLastHour("sent-pair", pair) >= _config.codeSendsPerEmail ||
        _eventsInLastHour("sent-client", clientAddress) >= _config.codeSendsPerClient ||
        (!known && _eventsInLastHour("sent-new", email) >= _config.codesToNewClientsPerEmail))
      throw rateLimited("too many login codes were asked for in the last hour");
    // A code sent within the last minute stays valid beside the new one, so asking again cannot
    // void the code someone is typing; older codes of the address for this client are replaced.
    _db.prepare("DELETE FROM sent_codes WHERE email = ? AND client = ? AND sent_at <= ?")
        .bind(1, email)
        .bind(2, clientAddress)
        .bind(3, now - minuteMs)
        .run();
    _db.prepare("INSERT INTO sent_codes (email, client, code_hash, sent_at, expires_at, attempts_left)"
                " VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, email)
        .bind(2, clientAddress)
        .bind(3, sha256Hex(code))
        .bind(4, now)
        .bind(5, now + _config.codeTtlSeconds * 1000)
        .bind(6, _config.codeAttempts)
        .run();
    _recordEvent("sent-pair", pair, now);
    _recordEvent("sent-client", clientAddress, now);
    if (!known) _recordEvent("sent-new", email, now);
    tx.commit();
  }
  // Outside the transaction: however slowly the code goes out, no other call waits for it.
  _codeSink(email, code);
}

int64_t AccountService::_eventsInLastHour(const char* kind, const std::string& subject) {
  auto st = _db.prepare("SELECT COUNT(*) FROM login_events WHERE kind = ? AND subject = ? AND at > ?");
  st.bind(1, kind).bind(2, subject).bind(3, nowMs() - hourMs);
  st.step();
  return st.integer(0);
}

void AccountService::_recordEvent(const char* kind, const std::string& subject, int64_t at, int64_t times) {
  for (int64_t i = 0; i < times; ++i)
    _db.prepare("INSERT INTO login_events (kind, subject, at) VALUES (?, ?, ?)").bind(1, kind).bind(2, subject).bind(3, at).run();
}

bool AccountService::_knownClient(const std::string& email, const std::string& clientAddress) {
  auto st = _db.prepare("SELECT COUNT(*) FROM login_clients WHERE email = ? AND client = ?");
  st.bind(1, email).bind(2, clientAddress);
  st.step();
  const bool known = st.integer(0) > 0;
  st.step();
  return known;
}

Json AccountService::login(const LoginRequest& request) {
  const std::string email = normaliseEmail(request.email);
  const std::string code = trimmed(request.code);
  const ApiError wrongCode(400, "INVALID_CODE", "验证码错误或已过期", "the code is wrong, used or expired");
  const ApiError spentCode(400, "CODE_ATTEMPTS_EXHAUSTED", "验证码已失效，请重新获取验证码",
                           "the code's tries are used up; a new code is needed");
  Database::Transaction tx(_db, {"email " + email, "client " + request.clientAddress});
  const int64_t now = nowMs();
  const std::string& client = request.clientAddress;
  const std::string pair = client + '\n' + email;
  const bool known = _knownClient(email, client);
  // Wrong tries count across codes: asking for a new code does not give a guesser new tries. They
  // count for the client address they come from, never for the owner's.
  if (_eventsInLastHour("wrong-pair", pair) >= _config.wrongCodesPerEmail ||
      _eventsInLastHour("wrong-client", client) >= _config.wrongCodesPerClient)
    throw rateLimited("too many wrong login codes in the last hour");
  bool anyCode = false;
  bool matched = false;
  int64_t mostAttemptsLeft = 0;
  int64_t compared = 0;
  {
    // Every unexpired code this client address asked for (at most those sent within a minute of
    // each other); codes asked for elsewhere are not looked at.
    auto st = _db.prepare(
        "SELECT code_hash, attempts_left FROM sent_codes WHERE email = ? AND client = ? AND expires_at > ?");
    st.bind(1, email).bind(2, client).bind(3, now);
    const std::string hash = sha256Hex(code);
    while (st.step()) {
      anyCode = true;
      const int64_t attemptsLeft = st.integer(1);
      mostAttemptsLeft = std::max(mostAttemptsLeft, attemptsLeft);
      if (attemptsLeft > 0) ++compared;
      if (attemptsLeft > 0 && st.text(0) == hash) matched = true;
    }
  }
  if (!anyCode) throw wrongCode;
  if (mostAttemptsLeft <= 0) throw spentCode;
  // From an address the account never logged in from, every code a try is compared with is one
  // chance in a million of a guess; those chances are limited per e-mail address and hour.
  if (!known && _eventsInLastHour("tried-new", email) + compared > _config.triesFromNewClientsPerEmail)
    throw rateLimited("too many login codes were tried from new client addresses in the last hour");
  if (!known) _recordEvent("tried-new", email, now, compared);
  if (!matched) {
    // A wrong try uses up one attempt of each of this client's codes; the last one leaves them
    // spent, which the next try is told, until they expire.
    _db.prepare("UPDATE sent_codes SET attempts_left = attempts_left - 1 WHERE email = ? AND client = ?"
                " AND expires_at > ? AND attempts_left > 0")
        .bind(1, email)
        .bind(2, client)
        .bind(3, now)
        .run();
    _recordEvent("wrong-pair", pair, now);
    _recordEvent("wrong-client", client, now);
    tx.commit();
    throw mostAttemptsLeft <= 1 ? spentCode : wrongCode;
  }
  const std::string accountId = _accountFor(email);
  // The device check comes before the code is spent, so a refused login can be retried with the
  // same code after a device has been unbound.
  const std::string deviceId = _deviceFor(accountId, request);
  _db.prepare("DELETE FROM sent_codes WHERE email = ?").bind(1, email).run();
  _db.prepare("INSERT INTO login_clients (email, client, last_login_at) VALUES (?, ?, ?)"
              " ON CONFLICT (email, client) DO UPDATE SET last_login_at = excluded.last_login_at")
      .bind(1, email)
      .bind(2, client)
      .bind(3, now)
      .run();
  const std::string token = randomHex(32);
  // A device holds one login: a new one ends the one before, which is remembered as replaced.
  _db.prepare("DELETE FROM replaced_tokens WHERE expires_at <= ?").bind(1, nowMs()).run();
  _db.prepare("INSERT INTO replaced_tokens (token_hash, device_id, expires_at) SELECT token_hash, device_id, expires_at"
              " FROM tokens WHERE device_id = ? AND expires_at > ? ON CONFLICT (token_hash) DO NOTHING")
      .bind(1, deviceId)
      .bind(2, nowMs())
      .run();
  _db.prepare("DELETE FROM tokens WHERE device_id = ?").bind(1, deviceId).run();
  _db.prepare("INSERT INTO tokens (token_hash, account_id, device_id, expires_at) VALUES (?, ?, ?, ?)")
      .bind(1, sha256Hex(token))
      .bind(2, accountId)
      .bind(3, deviceId)
      .bind(4, nowMs() + _config.tokenTtlSeconds * 1000)
      .run();
  tx.commit();
  Json out;
  out["token"] = token;
  out["userId"] = accountId;
  out["deviceId"] = deviceId;
  return out;
}

std::string AccountService::_accountFor(const std::string& email) {
  auto st = _db.prepare("SELECT id FROM accounts WHERE email = ?");
  st.bind(1, email);
  if (st.step()) return st.text(0);
  const std::string id = "u_" + randomHex(12);
  _db.prepare("INSERT INTO accounts (id, email, created_at) VALUES (?, ?, ?)")
      .bind(1, id)
      .bind(2, email)
      .bind(3, nowMs())
      .run();
  _ledger.apply(id, _config.startingBalance, TransType::gift, "新用户赠送");
  return id;
}

std::string AccountService::_deviceFor(const std::string& accountId, const LoginRequest& request) {
  // The device limit counts the account's devices: two logins of one account wait for each other.
  Database::Transaction tx(_db, {Database::accountKey(accountId)});
  const int64_t now = nowMs();
  // The same machine is recognised by the device id it kept, else by its fingerprint.
  std::optional<std::string> known;
  if (request.deviceId && !request.deviceId->empty()) {
    auto st = _db.prepare("SELECT id FROM devices WHERE id = ? AND account_id = ? AND revoked = 0");
    st.bind(1, *request.deviceId).bind(2, accountId);
    if (st.step()) known = st.text(0);
  }
  if (!known && request.fingerprint && !request.fingerprint->empty()) {
    auto st = _db.prepare("SELECT id FROM devices WHERE fingerprint = ? AND account_id = ? AND revoked = 0");
    st.bind(1, *request.fingerprint).bind(2, accountId);
    if (st.step()) known = st.text(0);
  }
  if (known) {
    _db.prepare("UPDATE devices SET last_active_at = ?, device_name = COALESCE(?, device_name) WHERE id = ?")
        .bind(1, now)
        .bind(2, request.deviceName)
        .bind(3, *known)
        .run();
    return *known;
  }
  auto count = _db.prepare("SELECT COUNT(*) FROM devices WHERE account_id = ? AND revoked = 0");
  count.bind(1, accountId);
  count.step();
  if (count.integer(0) >= _config.deviceLimit)
    throw ApiError(403, "DEVICE_LIMIT_REACHED", "已达到设备数量上限，请先在其他设备上解绑后再登录",
                   "the account has its maximum of " + std::to_string(_config.deviceLimit) + " devices");
  const std::string id = "d_" + randomHex(12);
  _db.prepare("INSERT INTO devices (id, account_id, device_name, fingerprint, created_at, last_active_at)"
              " VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, id)
      .bind(2, accountId)
      .bind(3, request.deviceName)
      .bind(4, request.fingerprint)
      .bind(5, now)
      .bind(6, now)
      .run();
  return id;
}

Session AccountService::authenticate(const std::string& authorization) {
  static const std::string prefix = "Bearer ";
  if (authorization.rfind(prefix, 0) != 0 || authorization.size() == prefix.size())
    throw unauthorized("UNAUTHORIZED", "no login token");
  const std::string hash = sha256Hex(authorization.substr(prefix.size()));
  Database::Transaction tx(_db, {});
  auto st = _db.prepare(
      "SELECT t.account_id, t.device_id, t.expires_at, d.revoked, a.email FROM tokens t"
      " JOIN devices d ON d.id = t.device_id JOIN accounts a ON a.id = t.account_id WHERE t.token_hash = ?");
  st.bind(1, hash);
  if (!st.step()) {
    auto replaced = _db.prepare("SELECT 1 FROM replaced_tokens WHERE token_hash = ? AND expires_at > ?");
    replaced.bind(1, hash).bind(2, nowMs());
    if (replaced.step())
      throw ApiError(401, "TOKEN_REPLACED", "此设备已在别处重新登录（例如本机的另一个数据文件夹），这里的登录已结束，请重新登录",
                     "this device logged in again, which ended this login");
    throw unauthorized("UNAUTHORIZED", "unknown login token");
  }
  Session session{st.text(0), st.text(1), st.text(4)};
  const bool revoked = st.integer(3) != 0;
  const bool expired = st.integer(2) <= nowMs();
  st.step();
  if (revoked) throw unauthorized("DEVICE_REVOKED", "this device was unbound from the account");
  if (expired) throw unauthorized("TOKEN_EXPIRED", "the login token has expired");
  // The activity time a device list shows is kept to the minute: written at most once a minute, not
  // at every call.
  const int64_t now = nowMs();
  _db.prepare("UPDATE devices SET last_active_at = ? WHERE id = ? AND last_active_at <= ?")
      .bind(1, now)
      .bind(2, session.deviceId)
      .bind(3, now - minuteMs)
      .run();
  tx.commit();
  return session;
}

Json AccountService::profile(const Session& session) {
  Database::Transaction tx(_db, {});
  auto st = _db.prepare("SELECT email, created_at FROM accounts WHERE id = ?");
  st.bind(1, session.accountId);
  if (!st.step()) throw ApiError::notFound("ACCOUNT_NOT_FOUND", "no such account");
  Json out;
  out["userId"] = session.accountId;
  out["email"] = st.text(0);
  out["createdAt"] = formatApiTime(st.integer(1));
  return out;
}

Json AccountService::devices(const Session& session) {
  Database::Transaction tx(_db, {});
  auto st = _db.prepare(
      "SELECT id, device_name, last_active_at FROM devices WHERE account_id = ? AND revoked = 0"
      " ORDER BY created_at, id");
  st.bind(1, session.accountId);
  Json list = Json::array();
  while (st.step()) {
    Json item;
    item["id"] = st.text(0);
    const auto name = st.optionalText(1);
    item["deviceName"] = name ? Json(*name) : Json(nullptr);
    item["lastActiveAt"] = formatApiTime(st.integer(2));
    item["isCurrent"] = st.text(0) == session.deviceId;
    list.push_back(std::move(item));
  }
  Json out;
  out["devices"] = std::move(list);
  return out;
}

void AccountService::revokeDevice(const Session& session, const std::string& deviceId) {
  if (!isStorableText(deviceId)) throw ApiError::notFound("DEVICE_NOT_FOUND", "no such device on this account");
  Database::Transaction tx(_db, {Database::accountKey(session.accountId)});
  _db.prepare("UPDATE devices SET revoked = 1 WHERE id = ? AND account_id = ? AND revoked = 0")
      .bind(1, deviceId)
      .bind(2, session.accountId)
      .run();
  if (_db.changes() == 0) throw ApiError::notFound("DEVICE_NOT_FOUND", "no such device on this account");
  tx.commit();
}

}  // namespace sonavi::service
