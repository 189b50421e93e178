// The convergence checker on fixed seeds: the data of every device and of
// the service must be what the latest change of each record made, in the
// real order of the operations, with every clock right and with clocks off by
// up to a day.
//
// `test_sync_convergence --long-run MINUTES [--clock-offset SECONDS]` runs new
// seeds until the time is up (the long run of bench/sync_convergence).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <iostream>

#include "api_fixture.h"
#include "convergence_run.h"
#include "service_process.h"

namespace sonavi::test::convergence {
namespace {

struct SeedCase {
  std::uint32_t seed;
  std::int64_t maxClockOffset;
};

class Convergence : public ::testing::TestWithParam<SeedCase> {};

TEST_P(Convergence, EveryDeviceEndsWithTheLatestChangeOfEveryRecord) {
  RunOptions o;
  o.seed = GetParam().seed;
  o.maxClockOffset = GetParam().maxClockOffset;
  o.operations = 100;
  o.devices = 3 + static_cast<int>(o.seed % 2);
  const RunOutcome outcome = runConvergence(o);
  EXPECT_TRUE(outcome.problems.empty()) << outcome.report();
  if (qEnvironmentVariableIsSet("SONAVI_CONVERGENCE_VERBOSE")) std::cout << outcome.report();
}

std::vector<SeedCase> seeds() {
  std::vector<SeedCase> out;
  for (std::uint32_t s = 1; s <= 12; ++s) out.push_back({s, 0});
  for (std::uint32_t s = 101; s <= 106; ++s) out.push_back({s, 24 * 3600});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Convergence, ::testing::ValuesIn(seeds()), [](const auto& info) {
  return "seed" + std::to_string(info.param.seed) + (info.param.maxClockOffset ? "_clocksOff" : "");
});

int longRun(double minutes, std::int64_t maxClockOffset, std::uint32_t firstSeed) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::ratio<60>>(minutes);
  int runs = 0, failed = 0;
  for (std::uint32_t seed = firstSeed; std::chrono::steady_clock::now() < end; ++seed) {
    RunOptions o;
    o.seed = seed;
    o.devices = 3 + static_cast<int>(seed % 2);
    o.operations = 60;
    o.maxClockOffset = maxClockOffset;
    const RunOutcome outcome = runConvergence(o);
    ::sonavi::service::test::dropTestDatabases();
    ++runs;
    if (!outcome.problems.empty()) {
      ++failed;
      std::cout << "seed " << seed << " FAILED\n" << outcome.report() << std::flush;
    } else {
      std::cout << "seed " << seed << " ok\n" << std::flush;
    }
  }
  std::cout << runs << " runs, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace sonavi::test::convergence

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  sonavi::test::LogLines::install();
  const QStringList args = QCoreApplication::arguments();
  if (const auto i = args.indexOf("--long-run"); i > 0 && i + 1 < args.size()) {
    const auto o = args.indexOf("--clock-offset");
    const auto s = args.indexOf("--first-seed");
    return sonavi::test::convergence::longRun(args[i + 1].toDouble(), o > 0 ? args.value(o + 1).toLongLong() : 0,
                                              s > 0 ? args.value(s + 1).toUInt() : 1000);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
