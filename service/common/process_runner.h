// Runs a program with an argument list (no shell), waits for it and collects its standard output.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavi::service {

struct ProcessResult {
  bool started = false;
  int exitCode = -1;
  std::string out;
};

ProcessResult runProcess(const std::vector<std::string>& argv);

// The same, but hands standard output to onOutput piece by piece as it arrives instead of keeping
// it (result.out stays empty). When onOutput returns false the program is killed and the result
// has exit code -1.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::function<bool(std::string_view)>& onOutput);

}  // namespace sonavi::service
