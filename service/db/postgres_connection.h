// The PostgreSQL engine over libpq: one connection, opened from a postgresql:// URL. Statements
// are written with "?" or "?N" placeholders, as for SQLite, and sent with "$N"; every value goes
// as a parameter, integers typed as BIGINT, texts left for the server to type from their place.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/database.h"

namespace sonavi::service {

// "?" becomes "$1", "$2", ... in order, "?N" becomes "$N"; quoted texts and names are left as
// they are.
std::string postgresPlaceholders(const std::string& sql);

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(const std::string& url);
  ~PostgresConnection() override;

  std::unique_ptr<StatementBackend> prepare(const std::string& sql) override;
  void exec(const std::string& sql) override;
  int changes() const override { return _changes; }
  void begin() override;
  void commit() override;
  void rollback() override;

  PGconn* handle() const { return _conn; }
  void setChanges(int changes) { _changes = changes; }
  // The name of this text prepared on the server with these parameter types: parsed and planned
  // once per connection rather than at every use.
  const std::string& preparedName(const std::string& sql, const std::vector<Oid>& types);

 private:
  void _configure();

  PGconn* _conn = nullptr;
  int _changes = 0;
  std::unordered_map<std::string, std::string> _prepared;  // text and types -> name
  int _nextName = 0;
};

}  // namespace sonavi::service
