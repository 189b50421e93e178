// Starts the real sonavi-service on a free loopback port with a temporary database and object
// folder, reads its "listening on" line and the login codes it prints, and stops it with SIGTERM.
#pragma once

#include <httplib.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sonavi::service::test {

using Json = nlohmann::ordered_json;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Where the service's output goes besides the "listening on" line.
struct ServiceOutput {
  // False: after that line nobody reads standard output, and its pipe holds only a page.
  bool readStdout = true;
  // Standard error into this file; empty: the test's own standard error.
  std::filesystem::path stderrFile;
  // False: no --test-token is given, as a user starts the service (it then makes one itself).
  bool giveTestToken = true;
};

class ServiceProcess {
 public:
  // dataDir holds db.sqlite, objects/ and cache/; extra arguments follow those.
  ServiceProcess(const std::filesystem::path& dataDir, std::vector<std::string> extraArgs = {"--dev"},
                 ServiceOutput output = {});
  ~ServiceProcess();

  int port() const { return _port; }
  pid_t pid() const { return _pid; }
  // The token the service's test routes take: given with --test-token, else made for it here.
  const std::string& testToken() const { return _testToken; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }
  // The next login code printed for this address that no earlier call took.
  std::string waitForCode(const std::string& rawEmail);
  std::vector<std::string> stdoutLines();
  // SIGTERM (or the signal given), then waits; returns the exit status (-1 when it had to be
  // killed or the signal ended it).
  int terminate(int signal = SIGTERM);

 private:
  std::optional<std::string> _waitForLine(const std::string& prefix, std::size_t skip);
  void _readLoop();

  pid_t _pid = -1;
  std::string _testToken;
  int _stdoutFd = -1;
  int _port = 0;
  std::thread _reader;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<std::string> _lines;
  std::map<std::string, std::size_t> _codesTaken;
  bool _closed = false;
  bool _readStdout = true;
};

// The service tests run on SQLite, or on PostgreSQL when SONAVI_TEST_POSTGRES_URL_FILE names the
// file the test server's URL is in (the "postgres" fixture of CTest writes it). On PostgreSQL
// every data folder gets a database of its own, made when a service first starts on it and
// dropped when the test ends.
bool testsOnPostgres();
// The programs a process started whose command line holds commandPart (as /proc shows them).
std::vector<pid_t> childrenRunning(pid_t parent, const std::string& commandPart);
// The value of --db for the services started on dataDir.
std::string databaseFor(const std::filesystem::path& dataDir);
// Drops the databases made since the last drop (each test's are dropped when it ends; a long run
// that is one test drops them after each of its rounds).
void dropTestDatabases();

// What a statement run directly on the database of dataDir gave: the first column of its first
// row, and how many rows it changed. Parameters are texts, written ?1, ?2, ... on both engines.
struct DatabaseAnswer {
  std::optional<std::string> value;
  int changes = 0;
};
DatabaseAnswer runOnDatabase(const std::filesystem::path& dataDir, const std::string& sql,
                             const std::vector<std::string>& params = {});

// A client for one service with an optional login token.
class ApiSession {
 public:
  explicit ApiSession(const ServiceProcess& service, std::string token = {});

  httplib::Result get(const std::string& path, const httplib::Params& params = {});
  httplib::Result post(const std::string& path, const Json& body);
  httplib::Result postRaw(const std::string& path, const std::string& body,
                          const std::string& contentType = "application/json");
  httplib::Result del(const std::string& path);
  httplib::Result upload(const httplib::MultipartFormDataItems& items);

  const std::string& token() const { return _token; }
  void setToken(std::string token) { _token = std::move(token); }

 private:
  httplib::Headers _headers() const;
  httplib::Client _client;
  std::string _token;
  std::string _testToken;
};

struct Login {
  std::string token;
  std::string userId;
  std::string deviceId;
};

// send-code, read the printed code, login; fails the test when any step fails.
Login loginAs(ServiceProcess& service, const std::string& email, const std::string& deviceName = "PC-01 (Linux)",
              const std::optional<std::string>& fingerprint = std::nullopt);

Json bodyOf(const httplib::Result& result);
std::string md5Hex(const std::string& bytes);

}  // namespace sonavi::service::test
