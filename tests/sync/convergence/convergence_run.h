// One seeded run of the convergence checker: random operations on the
// devices of a DeviceFleet (words added, rated, removed and captured again;
// folders made, renamed and deleted; syncs, full syncs, runs killed part-way,
// new logins), then every device syncs twice, and the data of every device,
// of the service, and of a model of the operations in their real order are
// compared. Stamps are in the service's time, so the model's order is the
// real one also with clocks off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonavi::test::convergence {

struct RunOptions {
  std::uint32_t seed = 1;
  int devices = 3;
  int operations = 40;
  // Each device's clock is off by a random amount up to this many seconds
  // either way (0: every clock right).
  std::int64_t maxClockOffset = 0;
};

struct RunOutcome {
  std::vector<std::string> operations;  // what was done, in order
  std::vector<std::string> problems;    // empty when everything agreed
  std::string report() const;
};

RunOutcome runConvergence(const RunOptions& options);

}  // namespace sonavi::test::convergence
