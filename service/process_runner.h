// Runs a program with an argument list (no shell), waits for it and collects its standard output.
#pragma once

#include <string>
#include <vector>

namespace sonavi::service {

struct ProcessResult {
  bool started = false;
  int exitCode = -1;
  std::string out;
};

ProcessResult runProcess(const std::vector<std::string>& argv);

}  // namespace sonavi::service
