#include "db/postgres_connection.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sonavi::service {

namespace {

// libpq's type numbers (pg_type.oid) for the parameters the service sends.
constexpr Oid int8Type = 20;
constexpr Oid unknownType = 0;

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string errorOf(PGconn* conn, const PGresult* result) {
  std::string message = result ? PQresultErrorMessage(result) : "";
  if (message.empty()) message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

void ignoreNotice(void*, const char*) {}

class PostgresStatement : public StatementBackend {
 public:
  PostgresStatement(PostgresConnection& owner, std::string sql) : _owner(owner), _sql(std::move(sql)) {}

  void bind(int index, int64_t value) override { _set(index, std::to_string(value), int8Type); }
  void bind(int index, const std::string& value) override {
    // libpq sends a text parameter as a C string, and PostgreSQL's texts cannot hold a zero byte.
    if (value.find('\0') != std::string::npos) throw std::runtime_error("bind: a text holds a zero byte");
    _set(index, value, unknownType);
  }
  void bindNull(int index) override { _set(index, std::nullopt, unknownType); }

  bool step() override {
    if (!_result) _execute();
    else ++_row;
    return _row < PQntuples(_result.get());
  }
  bool isNull(int column) const override { return PQgetisnull(_result.get(), _row, column) != 0; }
  int64_t integer(int column) const override {
    if (isNull(column)) return 0;
    return std::strtoll(PQgetvalue(_result.get(), _row, column), nullptr, 10);
  }
  std::string text(int column) const override {
    if (isNull(column)) return {};
    return std::string(PQgetvalue(_result.get(), _row, column),
                       static_cast<std::size_t>(PQgetlength(_result.get(), _row, column)));
  }

 private:
  void _set(int index, std::optional<std::string> value, Oid type) {
    if (index < 1) throw std::runtime_error("bind: no parameter " + std::to_string(index));
    const auto at = static_cast<std::size_t>(index);
    if (_values.size() < at) {
      _values.resize(at);
      _types.resize(at, unknownType);
    }
    _values[at - 1] = std::move(value);
    _types[at - 1] = type;
  }

  void _execute() {
    std::vector<const char*> values;
    for (const auto& value : _values) values.push_back(value ? value->c_str() : nullptr);
    PGconn* conn = _owner.handle();
    const std::string& name = _owner.preparedName(_sql, _types);
    _result.reset(PQexecPrepared(conn, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0));
    const auto status = _result ? PQresultStatus(_result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
      throw std::runtime_error("step: " + errorOf(conn, _result.get()));
    _owner.setChanges(std::atoi(PQcmdTuples(_result.get())));
    _row = 0;
  }

  PostgresConnection& _owner;
  std::string _sql;
  std::vector<std::optional<std::string>> _values;
  std::vector<Oid> _types;
  Result _result;
  int _row = 0;
};

}  // namespace

std::string postgresPlaceholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 0;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      // A doubled quote inside a quoted text or name is the quote itself; it closes and reopens.
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      std::size_t end = i + 1;
      while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') ++end;
      out += '$';
      out += end > i + 1 ? sql.substr(i + 1, end - i - 1) : std::to_string(++next);
      i = end - 1;
    } else {
      out += c;
    }
  }
  return out;
}

PostgresConnection::PostgresConnection(const std::string& url) {
  _conn = PQconnectdb(url.c_str());
  if (!_conn || PQstatus(_conn) != CONNECTION_OK) {
    // libpq's message names the server and the user, never the password.
    const std::string message = _conn ? errorOf(_conn, nullptr) : "out of memory";
    PQfinish(_conn);
    _conn = nullptr;
    throw std::runtime_error("cannot connect to the PostgreSQL database: " + message);
  }
  // "already exists, skipping" and the like are not worth a line on standard error.
  PQsetNoticeProcessor(_conn, ignoreNotice, nullptr);
  _configure();
}

// The session's settings, again after a new session replaced a dropped one.
void PostgresConnection::_configure() {
  exec("SET client_encoding = 'UTF8'");
  // Every statement of the service finds its rows through an index (by account, key, parent or
  // state). On a table that has just grown fast the planner's statistics lag behind (they are
  // renewed a minute or more later) and it would walk the whole table instead: a deletion of
  // 40,000 sentences in parts took 34 s so. Walking a table stays possible where no index serves.
  exec("SET enable_seqscan = off");
}

PostgresConnection::~PostgresConnection() { PQfinish(_conn); }

const std::string& PostgresConnection::preparedName(const std::string& sql, const std::vector<Oid>& types) {
  std::string key = sql;
  key += '\0';
  for (const Oid type : types) key += std::to_string(type) + ',';
  if (const auto it = _prepared.find(key); it != _prepared.end()) return it->second;
  // The service's texts are a fixed set; should that ever change, the server's list stays bounded.
  if (_prepared.size() >= 1000) {
    exec("DEALLOCATE ALL");
    _prepared.clear();
  }
  std::string name = "sonavi_" + std::to_string(++_nextName);
  Result result(PQprepare(_conn, name.c_str(), sql.c_str(), static_cast<int>(types.size()), types.data()));
  if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error("prepare: " + errorOf(_conn, result.get()));
  return _prepared.emplace(std::move(key), std::move(name)).first->second;
}

std::unique_ptr<StatementBackend> PostgresConnection::prepare(const std::string& sql) {
  return std::make_unique<PostgresStatement>(*this, postgresPlaceholders(sql));
}

void PostgresConnection::exec(const std::string& sql) {
  Result result(PQexec(_conn, sql.c_str()));
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw std::runtime_error("sql: " + errorOf(_conn, result.get()));
  _changes = std::atoi(PQcmdTuples(result.get()));
}

void PostgresConnection::begin() {
  // A connection the server dropped (a restart of the server) is opened again between transactions.
  if (PQstatus(_conn) != CONNECTION_OK) {
    PQreset(_conn);
    _prepared.clear();  // the new session has none of them
    if (PQstatus(_conn) == CONNECTION_OK) _configure();
  }
  exec("BEGIN");
}

void PostgresConnection::commit() {
  Result result(PQexec(_conn, "COMMIT"));
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK) throw std::runtime_error("commit: " + errorOf(_conn, result.get()));
  // A transaction that failed earlier answers COMMIT with ROLLBACK: nothing of it was kept.
  if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
    throw std::runtime_error("commit: the transaction failed earlier and was rolled back");
}

void PostgresConnection::rollback() { exec("ROLLBACK"); }

}  // namespace sonavi::service
