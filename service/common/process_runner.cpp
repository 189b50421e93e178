/*
 * Spawns a program with its standard output on a pipe, reads the pipe to its end and then collects
 * the exit status. The collecting overload runs the streaming one with a callback that never stops
 * it. Input and standard error go to /dev/null, so only standard output reaches the caller.
 */
#include "common/process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace sonavi::service {

ProcessResult runProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  std::string out;
  result = runProcess(argv, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  // Set only now, because the assignment above replaced the whole result.
  result.out = std::move(out);
  return result;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::function<bool(std::string_view)>& onOutput) {
  ProcessResult result;
  if (argv.empty()) return result;
  int pipeFds[2];
  // Close-on-exec keeps both ends out of spawned programs; the copy made on standard output does
  // not carry the flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The service blocks its stop signals and ignores SIGPIPE; the program gets the usual ones.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, piped;
  sigemptyset(&none);
  sigemptyset(&piped);
  sigaddset(&piped, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &piped);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  result.started = true;
  char buffer[65536];
  bool killed = false;
  // End of file comes only once every write end is closed, which is why this process gave up its
  // own copy first.
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      if (!onOutput(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        ::kill(pid, SIGKILL);
        killed = true;
        break;
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  // Also runs after a kill, so the child is reaped and leaves no zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit code and reports -1.
  result.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace sonavi::service
