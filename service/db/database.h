// The service's one database, on SQLite (a file path) or PostgreSQL (a postgresql:// URL). Every
// use holds a Transaction; the outermost one of a thread takes a connection and runs BEGIN ...
// COMMIT on it, so an answered write is committed before the answer leaves.
//
// What a transaction keeps to itself: either the whole database (tables made or changed at start),
// or a few named keys (an account, an e-mail address, the recognition queue), which every
// transaction that reads and then writes what the key covers names. Transactions of other keys run
// beside it. On SQLite there is one connection and one transaction at a time (BEGIN IMMEDIATE);
// on PostgreSQL a pool of connections, a transaction-wide advisory lock per key and a shared one
// on the whole database, which a whole-database transaction takes alone; the locks also hold
// against the other services on the same database.
// Statements bind every value; "?" and "?N" placeholders work on both engines.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonavi::service {

enum class Engine { sqlite, postgresql };

// One statement of an engine: bound, then stepped row by row.
class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual void bind(int index, int64_t value) = 0;
  virtual void bind(int index, const std::string& value) = 0;
  virtual void bindNull(int index) = 0;
  virtual bool step() = 0;
  virtual bool isNull(int column) const = 0;
  virtual int64_t integer(int column) const = 0;
  virtual std::string text(int column) const = 0;
};

// One connection of an engine.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual std::unique_ptr<StatementBackend> prepare(const std::string& sql) = 0;
  // Statements without parameters, several separated by ";".
  virtual void exec(const std::string& sql) = 0;
  // Rows changed by the last statement.
  virtual int changes() const = 0;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

class Statement {
 public:
  explicit Statement(std::unique_ptr<StatementBackend> backend) : _backend(std::move(backend)) {}
  Statement(Statement&&) = default;
  Statement& operator=(Statement&&) = default;

  Statement& bind(int index, int64_t value) {
    _backend->bind(index, value);
    return *this;
  }
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, const std::string& value) {
    _backend->bind(index, value);
    return *this;
  }
  Statement& bind(int index, const char* value) { return bind(index, std::string(value)); }
  Statement& bind(int index, const std::optional<std::string>& value) {
    return value ? bind(index, *value) : bindNull(index);
  }
  Statement& bind(int index, const std::optional<int64_t>& value) {
    return value ? bind(index, *value) : bindNull(index);
  }
  Statement& bindNull(int index) {
    _backend->bindNull(index);
    return *this;
  }

  // Steps once: true while a row is available.
  bool step() { return _backend->step(); }
  // Steps to the end (for statements that return no rows).
  void run() {
    while (step()) {
    }
  }

  int64_t integer(int column) const { return _backend->integer(column); }
  std::string text(int column) const { return _backend->text(column); }
  std::optional<std::string> optionalText(int column) const {
    if (_backend->isNull(column)) return std::nullopt;
    return text(column);
  }
  std::optional<int64_t> optionalInteger(int column) const {
    if (_backend->isNull(column)) return std::nullopt;
    return integer(column);
  }

 private:
  std::unique_ptr<StatementBackend> _backend;
};

// "postgresql://" or "postgres://" at the start of --db names a PostgreSQL server.
bool isPostgresUrl(const std::string& location);
// The location as it may be shown: a URL without the password it may hold.
std::string locationForLog(const std::string& location);

class Database {
 public:
  // connections: at most this many open at once on PostgreSQL (SQLite has one).
  explicit Database(const std::string& location, int connections = 16);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The key of an account's data: its records, balance, objects, devices and tasks.
  static std::string accountKey(const std::string& accountId) { return "account " + accountId; }

  class Transaction {
   public:
    // Keeps the whole database to itself.
    explicit Transaction(Database& db);
    // Keeps only these keys to itself; an inner transaction adds its keys to the outer one's.
    Transaction(Database& db, const std::vector<std::string>& keys);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    void _open(bool whole, const std::vector<std::string>& keys);

    Database& _db;
    bool _outer = false;
    bool _done = false;
  };

  Engine engine() const { return _engine; }
  // The text for this database's engine, where the two must differ; both are kept side by side
  // where the statement is used.
  const char* dialect(const char* sqlite, const char* postgresql) const {
    return _engine == Engine::sqlite ? sqlite : postgresql;
  }

  // A key the database numbers in the order rows are added.
  const char* autoIdColumn() const {
    return dialect("INTEGER PRIMARY KEY AUTOINCREMENT", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  }

  // Only inside a Transaction.
  Statement prepare(const std::string& sql);
  void exec(const std::string& sql);
  int changes() const;

 private:
  struct Held;
  Held& _held() const;
  Connection& _current() const;
  Connection* _acquire();
  void _giveBack(Connection* connection);
  void _lock(Held& held, bool whole, const std::vector<std::string>& keys);

  Engine _engine;
  std::string _location;
  std::size_t _most;
  std::mutex _poolMutex;
  std::condition_variable _poolFree;
  std::vector<std::unique_ptr<Connection>> _connections;
  std::vector<Connection*> _free;
  std::size_t _opening = 0;
  // Threads waiting for a connection, served in the order they came: one that gives its
  // connection back and asks again (a deletion in parts) queues behind the others.
  std::deque<uint64_t> _waiting;
  uint64_t _nextTicket = 0;
};

}  // namespace sonavi::service
