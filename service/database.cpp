/*
 * Wraps the SQLite C API so that a failed open, bind, step or exec throws. A caller opens a
 * Transaction, prepares a Statement, binds, steps and reads columns, then commits. The statement
 * cache and the depth counter have no lock of their own and rely on the one the Transaction holds,
 * so a Statement must end before its Transaction does; declaring it later in the same scope
 * ensures that.
 */
#include "database.h"

#include <stdexcept>

namespace sonavi::service {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

}  // namespace

Statement::Statement(Database& owner, sqlite3* db, sqlite3_stmt* stmt, std::string sql)
    : _owner(owner), _db(db), _stmt(stmt), _sql(std::move(sql)) {}

Statement::~Statement() { _owner._giveBack(std::move(_sql), _stmt); }

Statement& Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK) fail(_db, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because the string may be a temporary that is
  // gone before step() runs, as in the const char* overload.
  if (sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(_db, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bind(int index, const std::optional<int64_t>& value) {
  return value ? bind(index, *value) : bindNull(index);
}

Statement& Statement::bindNull(int index) {
  if (sqlite3_bind_null(_stmt, index) != SQLITE_OK) fail(_db, "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(_db, "step");
}

void Statement::run() {
  while (step()) {
  }
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(_stmt, column); }

std::string Statement::text(int column) const {
  // The text is fetched before its byte count, since fetching may convert the column and change
  // the size. A NULL column reads as an empty string here; optionalText keeps the two apart.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
  return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column))) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (sqlite3_column_type(_stmt, column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

std::optional<int64_t> Statement::optionalInteger(int column) const {
  if (sqlite3_column_type(_stmt, column) == SQLITE_NULL) return std::nullopt;
  return integer(column);
}

Database::Database(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which has to be closed. The message is copied
    // first because it belongs to that handle.
    const std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
    sqlite3_close(_db);
    throw std::runtime_error("cannot open database " + path + ": " + message);
  }
  sqlite3_busy_timeout(_db, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA foreign_keys=ON");
}

Database::~Database() {
  // SQLite refuses to close a connection that still has unfinalized statements, so the cache is
  // emptied first.
  for (auto& [sql, stmt] : _cache) sqlite3_finalize(stmt);
  sqlite3_close(_db);
}

Statement Database::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (const auto it = _cache.find(sql); it != _cache.end()) {
    stmt = it->second;
    // A borrowed statement leaves the cache, so a nested use of the same SQL compiles its own
    // instead of disturbing rows still being stepped.
    _cache.erase(it);
  } else if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    fail(_db, "prepare");
  }
  return Statement(*this, _db, stmt, sql);
}

void Database::_giveBack(std::string sql, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // When two statements with the same SQL were out at once, the first one back is kept and the
  // second finalized.
  if (_cache.size() < 256 && _cache.find(sql) == _cache.end()) {
    _cache.emplace(std::move(sql), stmt);
  } else {
    sqlite3_finalize(stmt);
  }
}

void Database::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sql: " + message);
  }
}

int Database::changes() const { return sqlite3_changes(_db); }

// Members initialise in declaration order, so _depth is read with the lock already held. If BEGIN
// throws, the depth is still unchanged and the lock is released.
Database::Transaction::Transaction(Database& db) : _db(db), _lock(db._mutex), _outer(db._depth == 0) {
  if (_outer) _db.exec("BEGIN IMMEDIATE");
  ++_db._depth;
}

void Database::Transaction::commit() {
  if (_done) return;
  // An inner commit writes nothing by itself; the outermost transaction decides for all of them.
  if (_outer) _db.exec("COMMIT");
  _done = true;
}

Database::Transaction::~Transaction() {
  --_db._depth;
  // Also reached after a failed COMMIT, as _done is then still false. Errors are swallowed because
  // a destructor must not throw, and the lock is released after this body.
  if (_outer && !_done) {
    try {
      _db.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

}  // namespace sonavi::service
