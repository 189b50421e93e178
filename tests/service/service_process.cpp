/*
 * Runs a real service process for a test and gives the test clients, logins and database access to
 * work with it. The constructor picks the database, forks and executes the service with its
 * standard output on a pipe, and returns once the service has reported its port. From then on a
 * reader thread collects printed lines under a mutex, and callers wait on a condition variable for
 * the line they need, such as a login code. Sessions copy the port and test token when they are
 * made, so the service must be up first. On PostgreSQL, databases are made on demand, noted in a
 * shared set and dropped as each test ends.
 */
#include "service_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

// Handed to execve, so the service sees the same environment as the test program.
extern char** environ;

namespace sonavi::service::test {

namespace {
// Limits each wait for a printed line: the address at start and every login code later.
constexpr auto startTimeout = std::chrono::seconds(20);

// The test server's URL without a database name, or empty on SQLite.
const std::string& postgresServer() {
  // Read once and kept. A variable that is set but empty counts as unset and means SQLite, while a
  // named file without a first line is an error, so a broken setup cannot quietly fall back to
  // SQLite.
  static const std::string url = [] {
    const char* file = std::getenv("SONAVI_TEST_POSTGRES_URL_FILE");
    if (!file || !*file) return std::string();
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (line.empty()) throw std::runtime_error(std::string("no PostgreSQL URL in ") + file);
    return line;
  }();
  return url;
}

// Owns one connection for its scope.
struct PgConnection {
  explicit PgConnection(const std::string& url) : conn(PQconnectdb(url.c_str())) {
    if (PQstatus(conn) != CONNECTION_OK) {
      // The text belongs to the connection, so it is copied before PQfinish frees it. A failed
      // connection must be finished too, and the destructor does not run when the constructor
      // throws.
      const std::string message = PQerrorMessage(conn);
      PQfinish(conn);
      throw std::runtime_error("cannot connect to " + url + ": " + message);
    }
  }
  ~PgConnection() { PQfinish(conn); }
  void exec(const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    // Copied before PQclear, which frees the result's own message.
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (!ok) throw std::runtime_error(sql + ": " + message);
  }
  PGconn* conn;
};

// The databases made during the running test, dropped when it ends.
std::mutex databasesMutex;
// Guarded by databasesMutex.
std::set<std::string> madeDatabases;

// OnTestEnd comes after the test object is destroyed, so services held by the fixture or the test
// body have stopped by then.
class DropDatabases : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { dropTestDatabases(); }
};

// Set while the program's globals are initialised, so the listener is in place before a test runs.
// GoogleTest takes ownership of it.
const bool dropDatabasesListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DropDatabases);
  return true;
}();

// The HTTP client library writes without MSG_NOSIGNAL: a connection the service has just closed
// would end the whole test program with SIGPIPE instead of failing that one call.
const bool brokenPipesAreErrors = [] {
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// The database name of a data folder: its own name, which mkdtemp made unique.
std::string databaseName(const std::filesystem::path& dataDir) {
  // For example, a folder sonavi-service-test-Ab12Cd gives t_sonavi-service-test-Ab12Cd. The name
  // goes unescaped into quoted SQL and into a URL, so a quote, slash or space in it must stop
  // here.
  std::string name = "t_" + dataDir.filename().string();
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
      throw std::runtime_error("no database name can be made from " + dataDir.string());
  return name;
}

}  // namespace

bool testsOnPostgres() { return !postgresServer().empty(); }

void dropTestDatabases() {
  std::set<std::string> names;
  {
    // Taking the whole set in one swap keeps the lock short: the slow drops below run without it.
    std::lock_guard lock(databasesMutex);
    names.swap(madeDatabases);
  }
  if (names.empty()) return;
  PgConnection admin(postgresServer() + "/postgres");
  // The quotes are needed for the hyphens and capitals in the name. FORCE ends connections that
  // are still open, which would otherwise make the drop fail.
  for (const auto& name : names) admin.exec("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
}

std::string databaseFor(const std::filesystem::path& dataDir) {
  if (!testsOnPostgres()) return (dataDir / "db.sqlite").string();
  const std::string name = databaseName(dataDir);
  std::lock_guard lock(databasesMutex);
  // Only the first call for a folder creates the database, so a service restarted on the same
  // folder within a test finds its data again. The lock is held through the creation: a second
  // caller must not get the URL before the database exists.
  if (madeDatabases.insert(name).second) {
    PgConnection admin(postgresServer() + "/postgres");
    admin.exec("CREATE DATABASE \"" + name + "\"");
  }
  return postgresServer() + "/" + name;
}

// Opens its own connection for the one statement, beside those of a running service.
DatabaseAnswer runOnDatabase(const std::filesystem::path& dataDir, const std::string& sql,
                             const std::vector<std::string>& params) {
  DatabaseAnswer answer;
  if (testsOnPostgres()) {
    std::string text = sql;
    // Turns ?1 into $1, the PostgreSQL form. Every question mark is replaced, even inside a quoted
    // text, so statements should pass such text as a parameter.
    for (auto& c : text)
      if (c == '?') c = '$';
    PgConnection db(databaseFor(dataDir));
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    PGresult* result = PQexecParams(db.conn, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    const auto status = PQresultStatus(result);
    const std::string message = PQresultErrorMessage(result);
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && !PQgetisnull(result, 0, 0))
      answer.value = PQgetvalue(result, 0, 0);
    // The count comes as text, empty for commands that have none, which atoi turns into 0.
    answer.changes = std::atoi(PQcmdTuples(result));
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + message);
    return answer;
  }
  sqlite3* db = nullptr;
  // Without the CREATE flag a missing file is an error, not a new empty database.
  if (sqlite3_open_v2((dataDir / "db.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + (dataDir / "db.sqlite").string());
  }
  // The service may hold a lock on the file, so wait up to five seconds for it.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  std::string error;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
  } else {
    // SQLite numbers parameters from 1, so params[0] is bound to ?1.
    for (std::size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    // Stepped once: only the first row is read, and a statement without rows ends with
    // SQLITE_DONE.
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
      answer.value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      error = sqlite3_errmsg(db);
    answer.changes = sqlite3_changes(db);
  }
  // Errors were copied into a string above because closing frees SQLite's message. Finalizing a
  // null statement, left by a failed prepare, does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (!error.empty()) throw std::runtime_error(sql + ": " + error);
  return answer;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sonavi-service-test-XXXXXX").string();
  // mkdtemp writes the unique ending over the six X in place, so it needs the string's own buffer.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

// A destructor must not throw, so a failed removal is ignored. Declare the folder before the
// service that uses it, as ServiceTest does: members are destroyed in reverse order, so the
// service stops first.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

ServiceProcess::ServiceProcess(const std::filesystem::path& dataDir, std::vector<std::string> extraArgs,
                               ServiceOutput output)
    : _readStdout(output.readStdout) {
  // SONAVI_TEST_SERVICE_PATH runs the tests against another build of the service (an older one).
  const char* servicePath = std::getenv("SONAVI_TEST_SERVICE_PATH");
  std::vector<std::string> args = {servicePath && *servicePath ? servicePath : SONAVI_SERVICE_PATH,
                                   "--port",
                                   "0",
                                   "--db",
                                   databaseFor(dataDir),
                                   "--objects",
                                   (dataDir / "objects").string(),
                                   "--cache",
                                   (dataDir / "cache").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // The service starts all its connection threads at once (1,024 by default), and every thread
  // takes a process id: dozens of test services at once would use up the machine's ids, and then
  // neither they nor anything else can start a thread. 256 serves every test's connections.
  if (std::find(extraArgs.begin(), extraArgs.end(), "--workers") == extraArgs.end())
    args.insert(args.end(), {"--workers", "256"});
  // The test routes take calls with their token only: each service gets one of its own.
  if (const auto given = std::find(extraArgs.begin(), extraArgs.end(), "--test-token");
      given != extraArgs.end() && given + 1 != extraArgs.end()) {
    _testToken = *(given + 1);
  } else if (output.giveTestToken) {
    std::random_device random;
    // Up to ten digits from each of four draws, so at most 40 digits.
    for (int i = 0; i < 4; ++i) _testToken += std::to_string(random());
    args.insert(args.end(), {"--test-token", _testToken});
  }
  int fds[2];
  // Close-on-exec keeps other programs started by the test from inheriting the write end, which
  // would hold off end of file here after this service has died. The dup2 copy in the child does
  // not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (!_readStdout) ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change from here until the fork.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Opened before the fork: the child may only make calls that are safe after forking a threaded process.
  int stderrFd = -1;
  if (!output.stderrFile.empty())
    stderrFd = ::open(output.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t parent = ::getpid();
  _pid = ::fork();
  if (_pid == 0) {
    // A test that crashes must not leave its service behind: the service would hold ctest's output
    // pipe and ctest would wait for ever instead of reporting the crash.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent id
    // shows that. Linux sends the signal when the forking thread ends, so create a service on a
    // thread that outlives it.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(fds[1], STDOUT_FILENO);
    if (stderrFd >= 0) ::dup2(stderrFd, STDERR_FILENO);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  // Saved at once, because the close calls below may change errno.
  const int rc = _pid < 0 ? errno : 0;
  // The parent gives up its copies. With its own write end open, the reader would never see end of
  // file.
  if (stderrFd >= 0) ::close(stderrFd);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  _stdoutFd = fds[0];
  _reader = std::thread([this] { _readLoop(); });
  const auto line = _waitForLine("listening on http://127.0.0.1:", 0);
  if (!line) {
    // The destructor does not run for a constructor that throws, so the process, thread and pipe
    // are cleaned up here.
    terminate();
    throw std::runtime_error("the service did not report its address");
  }
  _port = std::stoi(line->substr(line->rfind(':') + 1));
}

ServiceProcess::~ServiceProcess() { terminate(); }

// Runs on the reader thread and splits the stream into lines; an unfinished line stays in pending
// until its newline arrives.
void ServiceProcess::_readLoop() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(_stdoutFd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::lock_guard lock(_mutex);
      _lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      _changed.notify_all();
    }
    // Stops reading but leaves the pipe open, so it fills up instead of breaking for the service.
    // Reading _lines needs no lock here, as only this thread changes it.
    if (!_readStdout && !_lines.empty()) break;
  }
  std::lock_guard lock(_mutex);
  // Wakes waiters that would otherwise sit out the full timeout for a line that cannot come.
  _closed = true;
  _changed.notify_all();
}

std::optional<std::string> ServiceProcess::_waitForLine(const std::string& prefix, std::size_t skip) {
  std::unique_lock lock(_mutex);
  std::optional<std::string> found;
  // Each wake-up scans from the first line, so lines printed before the call count too. With skip
  // 1, the first match is passed over and the second returned. Matches are looked for before
  // _closed, so a last line is still found after the end.
  _changed.wait_for(lock, startTimeout, [&] {
    std::size_t seen = 0;
    for (const auto& line : _lines) {
      if (line.rfind(prefix, 0) == 0 && seen++ == skip) {
        found = line;
        return true;
      }
    }
    return _closed;
  });
  return found;
}

std::string ServiceProcess::waitForCode(const std::string& rawEmail) {
  // The service prints the address as it keeps it: in lower case.
  std::string email = rawEmail;
  for (auto& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string prefix = "login code for " + email + ": ";
  // Counts the codes asked for per address: the first call takes match 0, the next match 1, so a
  // second login does not get the old code.
  const std::size_t index = _codesTaken[email]++;
  const auto line = _waitForLine(prefix, index);
  if (!line) return {};
  return line->substr(prefix.size());
}

std::vector<std::string> ServiceProcess::stdoutLines() {
  std::lock_guard lock(_mutex);
  return _lines;
}

// Can be called again: once the process is gone, _pid is -1 and the call returns at once.
int ServiceProcess::terminate(int signal) {
  if (_pid <= 0) return -1;
  ::kill(_pid, signal);
  int status = 0;
  int result = -1;
  // 200 polls 50 ms apart give the service about ten seconds to stop by itself.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // waitpid gives 0 only while the child still runs. A child that a signal ended was already
  // reaped above, so this gives -1 and no SIGKILL goes to an id that may belong to another
  // process.
  if (result == -1 && ::waitpid(_pid, &status, WNOHANG) == 0) {
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, &status, 0);
  }
  _pid = -1;
  // Join before closing: the reader uses the descriptor, and a closed number could be reused by
  // another file.
  if (_reader.joinable()) _reader.join();
  if (_stdoutFd >= 0) ::close(_stdoutFd);
  _stdoutFd = -1;
  return result;
}

ApiSession::ApiSession(const ServiceProcess& service, std::string token)
    : _client("127.0.0.1", service.port()), _token(std::move(token)), _testToken(service.testToken()) {
  _client.set_connection_timeout(10);
  _client.set_read_timeout(30);
}

httplib::Headers ApiSession::_headers() const {
  httplib::Headers headers = {{"X-Timezone-Offset", "+08:00"}};
  // An empty token sends no Authorization header at all, which is how anonymous calls are made.
  if (!_token.empty()) headers.emplace("Authorization", "Bearer " + _token);
  if (!_testToken.empty()) headers.emplace("X-Test-Token", _testToken);
  return headers;
}

httplib::Result ApiSession::get(const std::string& path, const httplib::Params& params) {
  return _client.Get(path, params, _headers());
}

httplib::Result ApiSession::post(const std::string& path, const Json& body) {
  return _client.Post(path, _headers(), body.dump(), "application/json");
}

// Sends the bytes as they are, so a test can post a body that is not valid JSON.
httplib::Result ApiSession::postRaw(const std::string& path, const std::string& body, const std::string& contentType) {
  return _client.Post(path, _headers(), body, contentType);
}

httplib::Result ApiSession::del(const std::string& path) { return _client.Delete(path, _headers()); }

httplib::Result ApiSession::upload(const httplib::MultipartFormDataItems& items) {
  return _client.Post("/api/upload", _headers(), items);
}

Login loginAs(ServiceProcess& service, const std::string& email, const std::string& deviceName,
              const std::optional<std::string>& fingerprint) {
  ApiSession api(service);
  auto sent = api.post("/api/auth/send-code", {{"email", email}});
  // EXPECT rather than ASSERT, since ASSERT only works in functions returning void; the steps
  // after a failure still run.
  EXPECT_TRUE(sent && sent->status == 200);
  const std::string code = service.waitForCode(email);
  EXPECT_EQ(code.size(), 6u);
  Json body = {{"email", email}, {"code", code}, {"deviceName", deviceName}};
  if (fingerprint) body["fingerprint"] = *fingerprint;
  auto answer = api.post("/api/auth/login", body);
  EXPECT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "no answer");
  const Json login = bodyOf(answer);
  return {login.value("token", ""), login.value("userId", ""), login.value("deviceId", "")};
}

Json bodyOf(const httplib::Result& result) {
  if (!result) return Json();
  // Text that is not JSON gives a discarded value instead of an exception. Neither that nor the
  // null for a missing answer is an object, which codeOf relies on.
  return Json::parse(result->body, nullptr, false);
}

std::string md5Hex(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_md5(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0x3a becomes "3a", and the 16 bytes of a digest give 32
    // characters.
    hex.push_back(digits[out[i] >> 4]);
    hex.push_back(digits[out[i] & 15]);
  }
  return hex;
}

std::vector<pid_t> childrenRunning(pid_t parent, const std::string& commandPart) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc whose names are all digits are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The program name stands in brackets and may itself hold spaces or brackets, so the last one
    // ends it: "42 (a) b) S 7" leaves "S 7", state S and parent 7. A process that ended during the
    // scan gives empty text and is skipped.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    // A zombie has ended and only waits to be reaped, so it does not count as running.
    if (ppid != parent || state == "Z") continue;
    std::ifstream cmdFile(entry.path() / "cmdline");
    const std::string cmdline((std::istreambuf_iterator<char>(cmdFile)), std::istreambuf_iterator<char>());
    // /proc separates arguments with NUL bytes, not spaces, so commandPart should lie within one
    // argument.
    if (cmdline.find(commandPart) != std::string::npos) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

}  // namespace sonavi::service::test
