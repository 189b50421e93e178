/*
 * Runs a program as a child process and exchanges lines with it over its standard input and
 * output. The constructor makes two pipes, forks and keeps the parent's ends; send writes to one,
 * and readLine gathers the other in a buffer that holds partial lines between calls. Both running
 * and kill can reap the child, and the flag they share keeps a reaped pid, which the system may
 * reuse, from being signalled. Nothing here locks, so an object must be used by one thread at a
 * time.
 */
#include "recognition/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace sonavi::service {

WorkerProcess::WorkerProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps these ends out of other programs the service starts; the copies dup2 makes in
  // the child do not carry the flag.
  if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    throw std::runtime_error("cannot make a pipe");
  }
  // Built before the fork, because allocating in the child of a threaded program could hang on a
  // lock another thread held.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec in a threaded program.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so the child leaves
    // by itself.
    if (::getppid() != parent) ::_exit(127);
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    // The service blocks its stop signals in every thread and ignores SIGPIPE; the worker gets
    // the usual ones.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(args[0], args.data(), environ);
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (pid < 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  _pid = pid;
  _in = toChild[1];
  _out = fromChild[0];
}

WorkerProcess::~WorkerProcess() {
  kill();
  if (_in >= 0) ::close(_in);
  if (_out >= 0) ::close(_out);
}

// A write may take only part of the data, hence the loop.
bool WorkerProcess::send(const std::string& line) {
  std::string data = line + "\n";
  std::size_t at = 0;
  while (at < data.size()) {
    const ssize_t n = ::write(_in, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

WorkerProcess::Read WorkerProcess::readLine(std::string& line, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The buffer is searched before _ended is looked at, so lines that came before the end are
    // still handed out. If one read brings "a\nb\n", the next call returns "b" without polling.
    if (const auto end = _buffer.find('\n'); end != std::string::npos) {
      line = _buffer.substr(0, end);
      _buffer.erase(0, end + 1);
      return Read::line;
    }
    if (_ended) return Read::ended;
    // Measured against a fixed end, so interruptions and partial lines do not lengthen the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Read::timeout;
    pollfd fd{_out, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char chunk[65536];
    const ssize_t n = ::read(_out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      _ended = true;
      continue;
    }
    _buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

bool WorkerProcess::running() {
  if (_reaped) return false;
  int status = 0;
  // WNOHANG makes this return 0 at once while the child still runs.
  const pid_t done = ::waitpid(_pid, &status, WNOHANG);
  if (done == _pid) _reaped = true;
  return !_reaped;
}

int64_t WorkerProcess::residentBytes() const {
  std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
  std::string key;
  while (status >> key) {
    // The kernel gives this value in kB, so 2048 becomes 2097152 bytes. A process that has ended
    // has no such line, and the result is 0.
    if (key == "VmRSS:") {
      int64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    std::getline(status, key);
  }
  return 0;
}

void WorkerProcess::kill() {
  if (_pid <= 0 || _reaped) return;
  ::kill(_pid, SIGKILL);
  int status = 0;
  while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
  }
  _reaped = true;
}

}  // namespace sonavi::service
