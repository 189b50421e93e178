// A helper program the service keeps running and talks to in lines: requests go to its standard
// input, answers come from its standard output, its standard error goes to the service's. It
// ends with the service, also when the service is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonavi::service {

class WorkerProcess {
 public:
  // Throws when the program cannot be started.
  explicit WorkerProcess(const std::vector<std::string>& argv);
  // Kills the program if it still runs and waits for it.
  ~WorkerProcess();
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  // False when the program could not take the line (it ended).
  bool send(const std::string& line);
  enum class Read { line, timeout, ended };
  // Waits at most wait for the next line (without its line end).
  Read readLine(std::string& line, std::chrono::milliseconds wait);
  bool running();
  // The program's resident memory in bytes, 0 when it cannot be read.
  int64_t residentBytes() const;
  void kill();
  pid_t pid() const { return _pid; }

 private:
  pid_t _pid = -1;
  int _in = -1;   // its standard input
  int _out = -1;  // its standard output
  std::string _buffer;
  bool _ended = false;
  bool _reaped = false;
};

}  // namespace sonavi::service
