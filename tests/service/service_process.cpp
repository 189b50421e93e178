#include "service_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace sonavi::service::test {

namespace {
constexpr auto startTimeout = std::chrono::seconds(20);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sonavi-service-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

ServiceProcess::ServiceProcess(const std::filesystem::path& dataDir, std::vector<std::string> extraArgs,
                               ServiceOutput output)
    : _readStdout(output.readStdout) {
  std::vector<std::string> args = {SONAVI_SERVICE_PATH,
                                   "--port",
                                   "0",
                                   "--db",
                                   (dataDir / "db.sqlite").string(),
                                   "--objects",
                                   (dataDir / "objects").string(),
                                   "--cache",
                                   (dataDir / "cache").string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (!output.stderrFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!_readStdout) ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  _stdoutFd = fds[0];
  _reader = std::thread([this] { _readLoop(); });
  const auto line = _waitForLine("listening on http://127.0.0.1:", 0);
  if (!line) {
    terminate();
    throw std::runtime_error("the service did not report its address");
  }
  _port = std::stoi(line->substr(line->rfind(':') + 1));
}

ServiceProcess::~ServiceProcess() { terminate(); }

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
    if (!_readStdout && !_lines.empty()) break;
  }
  std::lock_guard lock(_mutex);
  _closed = true;
  _changed.notify_all();
}

std::optional<std::string> ServiceProcess::_waitForLine(const std::string& prefix, std::size_t skip) {
  std::unique_lock lock(_mutex);
  std::optional<std::string> found;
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
  const std::size_t index = _codesTaken[email]++;
  const auto line = _waitForLine(prefix, index);
  if (!line) return {};
  return line->substr(prefix.size());
}

std::vector<std::string> ServiceProcess::stdoutLines() {
  std::lock_guard lock(_mutex);
  return _lines;
}

int ServiceProcess::terminate(int signal) {
  if (_pid <= 0) return -1;
  ::kill(_pid, signal);
  int status = 0;
  int result = -1;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (result == -1 && ::waitpid(_pid, &status, WNOHANG) == 0) {
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, &status, 0);
  }
  _pid = -1;
  if (_reader.joinable()) _reader.join();
  if (_stdoutFd >= 0) ::close(_stdoutFd);
  _stdoutFd = -1;
  return result;
}

ApiSession::ApiSession(const ServiceProcess& service, std::string token)
    : _client("127.0.0.1", service.port()), _token(std::move(token)) {
  _client.set_connection_timeout(10);
  _client.set_read_timeout(30);
}

httplib::Headers ApiSession::_headers() const {
  httplib::Headers headers = {{"X-Timezone-Offset", "+08:00"}};
  if (!_token.empty()) headers.emplace("Authorization", "Bearer " + _token);
  return headers;
}

httplib::Result ApiSession::get(const std::string& path, const httplib::Params& params) {
  return _client.Get(path, params, _headers());
}

httplib::Result ApiSession::post(const std::string& path, const Json& body) {
  return _client.Post(path, _headers(), body.dump(), "application/json");
}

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
  return Json::parse(result->body, nullptr, false);
}

std::string md5Hex(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_md5(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(digits[out[i] >> 4]);
    hex.push_back(digits[out[i] & 15]);
  }
  return hex;
}

}  // namespace sonavi::service::test
