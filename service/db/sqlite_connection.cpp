/*
 * Runs SQL on one SQLite handle and reuses compiled statements. prepare takes a statement out of
 * the cache, or compiles it when its SQL is not there, and lends it to a SqliteStatement, whose
 * destructor hands it back through giveBack. A statement in use is therefore not in the map, so
 * two users of the same SQL get separate statements. Statement objects keep a reference to the
 * connection and must be destroyed before it.
 */
#include "db/sqlite_connection.h"

#include <stdexcept>

namespace sonavi::service {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

class SqliteStatement : public StatementBackend {
 public:
  SqliteStatement(SqliteConnection& owner, sqlite3* db, sqlite3_stmt* stmt, std::string sql)
      : _owner(owner), _db(db), _stmt(stmt), _sql(std::move(sql)) {}
  ~SqliteStatement() override { _owner.giveBack(std::move(_sql), _stmt); }

  void bind(int index, int64_t value) override {
    if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK) fail(_db, "bind");
  }
  void bind(int index, const std::string& value) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone by the time
    // step runs.
    if (sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
      fail(_db, "bind");
  }
  void bindNull(int index) override {
    if (sqlite3_bind_null(_stmt, index) != SQLITE_OK) fail(_db, "bind");
  }
  bool step() override {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(_db, "step");
  }
  bool isNull(int column) const override { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }
  int64_t integer(int column) const override { return sqlite3_column_int64(_stmt, column); }
  std::string text(int column) const override {
    // The text is fetched before its byte count, so the count belongs to the UTF-8 form. A NULL
    // column reads as an empty string; isNull tells the two apart.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column))) : std::string();
  }

 private:
  SqliteConnection& _owner;
  sqlite3* _db;
  sqlite3_stmt* _stmt;
  std::string _sql;
};

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
    // A failed open can still leave a handle, which must be closed; the message is copied first
    // because it belongs to that handle.
    sqlite3_close(_db);
    throw std::runtime_error("cannot open database " + path + ": " + message);
  }
  sqlite3_busy_timeout(_db, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA foreign_keys=ON");
}

SqliteConnection::~SqliteConnection() {
  // Cached statements go first, because sqlite3_close refuses to close a connection that still has
  // any.
  for (auto& [sql, stmt] : _cache) sqlite3_finalize(stmt);
  sqlite3_close(_db);
}

std::unique_ptr<StatementBackend> SqliteConnection::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (const auto it = _cache.find(sql); it != _cache.end()) {
    stmt = it->second;
    _cache.erase(it);
  } else if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    fail(_db, "prepare");
  }
  return std::make_unique<SqliteStatement>(*this, _db, stmt, sql);
}

void SqliteConnection::giveBack(std::string sql, sqlite3_stmt* stmt) {
  sqlite3_reset(stmt);
  // A reset keeps the bound values, so they are cleared separately and the next user starts with
  // NULLs.
  sqlite3_clear_bindings(stmt);
  // A second statement for the same SQL, or one beyond 256, is finalized instead of cached.
  if (_cache.size() < 256 && _cache.find(sql) == _cache.end()) {
    _cache.emplace(std::move(sql), stmt);
  } else {
    sqlite3_finalize(stmt);
  }
}

void SqliteConnection::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    // SQLite allocated this text, so it is copied and freed before the throw.
    sqlite3_free(error);
    throw std::runtime_error("sql: " + message);
  }
}

int SqliteConnection::changes() const { return sqlite3_changes(_db); }

}  // namespace sonavi::service
