/*
 * Runs a real nginx as a child process in front of a service on the loopback interface, for as
 * long as one object lives. The constructor works in a fixed order: certificate and key, then a
 * free port, then the config that names all three, then nginx itself, and it returns only once the
 * port accepts connections. The destructor stops and reaps that child. The helpers above them run
 * a command to its end, find a port and probe it. A step that fails in the constructor throws.
 */
#include "nginx_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace sonavi::service::test {

namespace {

// Returns the exit code, or -1 if the program could not be started or was ended by a signal. The
// arguments are taken by value because the spawn call wants writable char pointers, which stay
// valid as long as this copy does; the list must end with a null pointer.
int runAndWait(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Their chatter (key generation dots, the written path) stays out of the test output.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero here, which asks the kernel to pick a free one at bind; getsockname then
  // reads back which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

NginxFront::NginxFront(const std::filesystem::path& dir, int upstreamPort, const std::string& headTimeout) {
  const std::filesystem::path prefix = dir / "nginx";
  std::filesystem::create_directories(prefix);
  _cert = (prefix / "localhost.crt").string();
  const std::string key = (prefix / "localhost.key").string();
  if (runAndWait({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                  "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", _cert}) != 0 &&
      !std::filesystem::exists(_cert))
    throw std::runtime_error("openssl could not make a certificate");
  _port = freeLoopbackPort();
  if (runAndWait({SONAVI_NGINX_CONFIG_SCRIPT, prefix.string(), "127.0.0.1:" + std::to_string(_port),
                  "127.0.0.1:" + std::to_string(upstreamPort), _cert, key, headTimeout}) != 0)
    throw std::runtime_error("the nginx config could not be written");
  std::vector<std::string> args = {"nginx", "-p", prefix.string(), "-c", (prefix / "nginx.conf").string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawnp(&_pid, "nginx", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("nginx could not be started");
  // Starting nginx returns before it listens, so the port is probed up to 100 times with 50 ms
  // between, about five seconds in all.
  for (int i = 0; i < 100 && !accepts(_port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!accepts(_port)) throw std::runtime_error("nginx does not accept connections");
}

NginxFront::~NginxFront() {
  // The guard matters because kill with -1 would signal every process this user may signal.
  if (_pid <= 0) return;
  ::kill(_pid, SIGQUIT);
  // SIGQUIT asks nginx to finish open requests first. It gets about five seconds, polled without
  // blocking; after that SIGKILL ends it, and the last waitpid reaps it so that no zombie is left.
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(_pid, &status, WNOHANG) == _pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(_pid, SIGKILL);
  ::waitpid(_pid, &status, 0);
}

}  // namespace sonavi::service::test
