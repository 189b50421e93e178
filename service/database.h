// One SQLite connection shared by all request threads. Every use holds a Transaction, which takes
// the connection's lock; the outermost one runs BEGIN IMMEDIATE ... COMMIT, so an answered write is
// committed (WAL, synchronous=FULL) before the answer leaves. Statements bind every value.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace sonavi::service {

class Database;

class Statement {
 public:
  // A prepared statement borrowed from the connection's cache; it goes back there, reset, when
  // this object ends.
  Statement(Database& owner, sqlite3* db, sqlite3_stmt* stmt, std::string sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, const char* value) { return bind(index, std::string(value)); }
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<int64_t>& value);
  Statement& bindNull(int index);

  // Steps once: true while a row is available.
  bool step();
  // Steps to the end (for statements that return no rows).
  void run();

  int64_t integer(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  std::optional<int64_t> optionalInteger(int column) const;

 private:
  Database& _owner;
  sqlite3* _db;
  sqlite3_stmt* _stmt = nullptr;
  std::string _sql;
};

class Database {
 public:
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    Database& _db;
    std::unique_lock<std::recursive_mutex> _lock;
    bool _outer;
    bool _done = false;
  };

  // Only inside a Transaction.
  Statement prepare(const std::string& sql);
  void exec(const std::string& sql);
  int changes() const;

 private:
  friend class Statement;
  void _giveBack(std::string sql, sqlite3_stmt* stmt);

  sqlite3* _db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> _cache;
  std::recursive_mutex _mutex;
  int _depth = 0;
};

}  // namespace sonavi::service
