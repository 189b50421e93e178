/*
 * Picks the engine from the location's prefix and passes statements on to the one connection it
 * opened. Transactions nest: each holds the recursive lock for its lifetime, and a depth counter
 * lets only the outermost begin, commit or roll back. Separate helpers mask passwords in a URL.
 */
#include "database.h"

#include "postgres_connection.h"
#include "sqlite_connection.h"

namespace sonavi::service {

bool isPostgresUrl(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

namespace {

// "user:secret@host" becomes "user:***@host".
std::string maskedUserPassword(const std::string& location) {
  // Counts on the caller having checked the scheme, since a missing "://" would go unnoticed here.
  const auto start = location.find("://") + 3;
  const auto authorityEnd = location.find_first_of("/?", start);
  const auto at = location.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
  if (at == std::string::npos || at < start) return location;
  const auto colon = location.find(':', start);
  if (colon == std::string::npos || colon > at) return location;
  return location.substr(0, colon) + ":***" + location.substr(at);
}

// "?password=secret" (or "&password=secret") becomes "password=***".
std::string maskedPasswordParameter(std::string location) {
  const auto query = location.find('?');
  if (query == std::string::npos) return location;
  for (auto pos = query; pos != std::string::npos && pos < location.size(); pos = location.find('&', pos + 1)) {
    const auto name = pos + 1;
    if (location.compare(name, 9, "password=") != 0) continue;
    const auto value = name + 9;
    const auto end = location.find('&', value);
    location.replace(value, (end == std::string::npos ? location.size() : end) - value, "***");
  }
  return location;
}

}  // namespace

std::string locationForLog(const std::string& location) {
  if (!isPostgresUrl(location)) return location;
  return maskedPasswordParameter(maskedUserPassword(location));
}

Database::Database(const std::string& location)
    : _engine(isPostgresUrl(location) ? Engine::postgresql : Engine::sqlite) {
  if (_engine == Engine::postgresql) {
    _connection = std::make_unique<PostgresConnection>(location);
  } else {
    _connection = std::make_unique<SqliteConnection>(location);
  }
}

Database::~Database() = default;

Statement Database::prepare(const std::string& sql) { return Statement(_connection->prepare(sql)); }

void Database::exec(const std::string& sql) { _connection->exec(sql); }

int Database::changes() const { return _connection->changes(); }

Database::Transaction::Transaction(Database& db) : _db(db), _lock(db._mutex), _outer(db._depth == 0) {
  // If this throws, the depth is still unchanged and this object's destructor does not run; the
  // lock member is released all the same.
  if (_outer) _db._connection->begin();
  ++_db._depth;
}

void Database::Transaction::commit() {
  if (_done) return;
  // _done is set only after this returns, so when it throws the destructor still rolls back.
  if (_outer) _db._connection->commit();
  _done = true;
}

Database::Transaction::~Transaction() {
  --_db._depth;
  if (_outer && !_done) {
    // An exception leaving a destructor would end the program.
    try {
      _db._connection->rollback();
    } catch (...) {
    }
  }
}

}  // namespace sonavi::service
