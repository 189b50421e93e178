// The SQLite engine: one connection (WAL, synchronous=FULL) with a cache of prepared statements.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "db/database.h"

namespace sonavi::service {

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(const std::string& path);
  ~SqliteConnection() override;

  std::unique_ptr<StatementBackend> prepare(const std::string& sql) override;
  void exec(const std::string& sql) override;
  int changes() const override;
  // IMMEDIATE: the write lock is taken at the start, so one transaction writes at a time.
  void begin() override { exec("BEGIN IMMEDIATE"); }
  void commit() override { exec("COMMIT"); }
  void rollback() override { exec("ROLLBACK"); }

  // A statement goes back to the cache, reset, when its user is done with it.
  void giveBack(std::string sql, sqlite3_stmt* stmt);

 private:
  sqlite3* _db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> _cache;
};

}  // namespace sonavi::service
