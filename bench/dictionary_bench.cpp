// The service's dictionary: loading the dictionary the build makes, and lookups of a headword, a
// headword in other letter case, a word form and a miss. Compared with what the service did before,
// parsing the whole CSV into rows of strings (parseCsv), in the same run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "dictionary/dictionary.h"

namespace {

using sonavi::service::Dictionary;

long residentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

const Dictionary& dictionary() {
  static const Dictionary loaded(SONAVI_BUILT_DICTIONARY);
  return loaded;
}

void BM_LoadDictionary(benchmark::State& state) {
  const long before = residentKb();
  long grown = 0;
  for (auto _ : state) {
    Dictionary d(SONAVI_BUILT_DICTIONARY);
    grown = residentKb() - before;
    benchmark::DoNotOptimize(d.size());
    state.counters["headwords"] = static_cast<double>(d.size());
  }
  state.counters["resident_kB"] = static_cast<double>(grown);
}
BENCHMARK(BM_LoadDictionary)->Unit(benchmark::kMillisecond)->Iterations(5);

// The former load: every row parsed into strings.
void BM_ParseWholeCsv(benchmark::State& state) {
  std::ifstream in(SONAVI_BUILT_DICTIONARY, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string csv = text.str();
  for (auto _ : state) benchmark::DoNotOptimize(sonavi::service::parseCsv(csv).size());
}
BENCHMARK(BM_ParseWholeCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Lookup(benchmark::State& state, const char* word) {
  const auto& d = dictionary();
  if (!d.lookup(word) && std::string(word) != "qwertyuiopz") state.SkipWithError("not found");
  for (auto _ : state) benchmark::DoNotOptimize(d.lookup(word));
}
BENCHMARK_CAPTURE(BM_Lookup, headword, "water")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Lookup, otherCase, "Water")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Lookup, form, "went")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Lookup, miss, "qwertyuiopz")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
