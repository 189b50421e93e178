#include "db/database.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "db/postgres_connection.h"
#include "db/sqlite_connection.h"

namespace sonavi::service {

bool isPostgresUrl(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

namespace {

// "user:secret@host" becomes "user:***@host".
std::string maskedUserPassword(const std::string& location) {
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

namespace {

// Every transaction takes this advisory lock, shared when it names keys, alone when it keeps the
// whole database.
constexpr int64_t wholeDatabaseLock = 5283720577856868705;

// A key's advisory lock number (FNV-1a); two keys of one number only wait for each other.
int64_t lockNumberOf(const std::string& key) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  const auto number = static_cast<int64_t>(hash);
  return number == wholeDatabaseLock ? number + 1 : number;
}

}  // namespace

// What the current thread holds of a database: its connection while a transaction is open, and
// the locks the transaction took.
struct Database::Held {
  Connection* connection = nullptr;
  int depth = 0;
  bool whole = false;
  std::vector<int64_t> keys;
};

Database::Database(const std::string& location, int connections)
    : _engine(isPostgresUrl(location) ? Engine::postgresql : Engine::sqlite),
      _location(location),
      _most(_engine == Engine::postgresql ? static_cast<std::size_t>(std::max(1, connections)) : 1) {
  // The first connection at once, so that a database that cannot be reached stops the start.
  if (_engine == Engine::postgresql) {
    _connections.push_back(std::make_unique<PostgresConnection>(location));
  } else {
    _connections.push_back(std::make_unique<SqliteConnection>(location));
  }
  _free.push_back(_connections.back().get());
}

Database::~Database() = default;

Database::Held& Database::_held() const {
  thread_local std::map<const Database*, Held> held;
  return held[this];
}

Connection& Database::_current() const {
  Connection* connection = _held().connection;
  if (!connection) throw std::logic_error("a statement outside a transaction");
  return *connection;
}

Connection* Database::_acquire() {
  std::unique_lock lock(_poolMutex);
  const uint64_t ticket = _nextTicket++;
  _waiting.push_back(ticket);
  _poolFree.wait(lock, [this, ticket] {
    return _waiting.front() == ticket && (!_free.empty() || _connections.size() + _opening < _most);
  });
  _waiting.pop_front();
  // The next in line may find a connection too.
  _poolFree.notify_all();
  if (!_free.empty()) {
    Connection* connection = _free.back();
    _free.pop_back();
    return connection;
  }
  // A new connection is opened without the pool's lock: it may take as long as the server does.
  ++_opening;
  lock.unlock();
  std::unique_ptr<Connection> made;
  try {
    made = std::make_unique<PostgresConnection>(_location);
  } catch (...) {
    lock.lock();
    --_opening;
    _poolFree.notify_all();
    throw;
  }
  lock.lock();
  --_opening;
  _connections.push_back(std::move(made));
  return _connections.back().get();
}

void Database::_giveBack(Connection* connection) {
  {
    std::lock_guard lock(_poolMutex);
    _free.push_back(connection);
  }
  _poolFree.notify_all();
}

void Database::_lock(Held& held, bool whole, const std::vector<std::string>& keys) {
  if (_engine != Engine::postgresql || held.whole) return;
  std::string sql;
  if (whole) {
    sql = "SELECT pg_advisory_xact_lock(" + std::to_string(wholeDatabaseLock) + ")";
    held.whole = true;
  } else {
    if (held.depth == 0) sql = "SELECT pg_advisory_xact_lock_shared(" + std::to_string(wholeDatabaseLock) + ")";
    // In one order everywhere, so two transactions that share keys never wait for each other in turn.
    std::vector<int64_t> numbers;
    for (const auto& key : keys) numbers.push_back(lockNumberOf(key));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const int64_t number : numbers) {
      if (std::find(held.keys.begin(), held.keys.end(), number) != held.keys.end()) continue;
      sql += (sql.empty() ? "" : ";") + std::string("SELECT pg_advisory_xact_lock(") + std::to_string(number) + ")";
      held.keys.push_back(number);
    }
  }
  if (!sql.empty()) held.connection->exec(sql);
}

Statement Database::prepare(const std::string& sql) { return Statement(_current().prepare(sql)); }

void Database::exec(const std::string& sql) { _current().exec(sql); }

int Database::changes() const { return _current().changes(); }

Database::Transaction::Transaction(Database& db) : _db(db) { _open(true, {}); }

Database::Transaction::Transaction(Database& db, const std::vector<std::string>& keys) : _db(db) {
  _open(false, keys);
}

void Database::Transaction::_open(bool whole, const std::vector<std::string>& keys) {
  Held& held = _db._held();
  _outer = held.depth == 0;
  if (_outer) {
    held.connection = _db._acquire();
    try {
      held.connection->begin();
    } catch (...) {
      _db._giveBack(held.connection);
      held = Held{};
      throw;
    }
  }
  try {
    _db._lock(held, whole, keys);
  } catch (...) {
    if (_outer) {
      try {
        held.connection->rollback();
      } catch (...) {
      }
      _db._giveBack(held.connection);
      held = Held{};
    }
    throw;
  }
  ++held.depth;
}

void Database::Transaction::commit() {
  if (_done) return;
  if (_outer) _db._current().commit();
  _done = true;
}

Database::Transaction::~Transaction() {
  Held& held = _db._held();
  if (--held.depth > 0) return;
  if (!_done) {
    try {
      held.connection->rollback();
    } catch (...) {
    }
  }
  _db._giveBack(held.connection);
  held = Held{};
}

}  // namespace sonavi::service
