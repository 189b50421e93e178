// Accounts by e-mail address and one-time code, the devices bound to each account, and login
// tokens. Codes and tokens are random (system CSPRNG) and only their SHA-256 is stored; a code is
// single-use, expires, and is spent after a few wrong tries. A code belongs to the client address
// that asked for it: a login from another address never matches it and never uses up its tries,
// so no one elsewhere can guess it or void it. Codes asked for and wrong codes tried are limited
// per hour (429 RATE_LIMITED): per e-mail and client address, per client address, and per e-mail
// address for the client addresses it never logged in from, which keeps guessing from many
// addresses out of reach while the addresses its owner logs in from are never held by them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "db/database.h"
#include "http/json_fields.h"
#include "points/points_ledger.h"
#include "service_config.h"

namespace sonavi::service {

// Who makes an authenticated call.
struct Session {
  std::string accountId;
  std::string deviceId;
  std::string email;
};

struct LoginRequest {
  std::string email;
  std::string code;
  std::optional<std::string> deviceName;
  std::optional<std::string> deviceId;
  std::optional<std::string> fingerprint;
  std::string clientAddress;
};

class AccountService {
 public:
  // codeSink receives (email, code) of every code made; it decides whether anyone sees it.
  AccountService(Database& db, PointsLedger& ledger, const ServiceConfig& config,
                 std::function<void(const std::string&, const std::string&)> codeSink);

  // Makes a code and hands it to the code sink after the database is released.
  void sendCode(const std::string& email, const std::string& clientAddress);
  // {"token", "userId", "deviceId"}; a wrong code is 400 INVALID_CODE, a code whose tries are
  // used up 400 CODE_ATTEMPTS_EXHAUSTED.
  Json login(const LoginRequest& request);
  // The "Authorization" header's value; 401 with TOKEN_EXPIRED, DEVICE_REVOKED or UNAUTHORIZED.
  Session authenticate(const std::string& authorization);

  Json profile(const Session& session);
  Json devices(const Session& session);
  void revokeDevice(const Session& session, const std::string& deviceId);

 private:
  std::string _accountFor(const std::string& email);
  std::string _deviceFor(const std::string& accountId, const LoginRequest& request);
  int64_t _eventsInLastHour(const char* kind, const std::string& subject);
  void _recordEvent(const char* kind, const std::string& subject, int64_t at, int64_t times = 1);
  // True when the account of this e-mail address has logged in from this client address before.
  bool _knownClient(const std::string& email, const std::string& clientAddress);

  Database& _db;
  PointsLedger& _ledger;
  const ServiceConfig& _config;
  std::function<void(const std::string&, const std::string&)> _codeSink;
};

// Lower-cased and trimmed; 400 when it does not look like an e-mail address.
std::string normaliseEmail(const std::string& email);

}  // namespace sonavi::service
