// The service's settings, from its command line. Everything has a default; files live under the
// user's data folder unless given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonavi::service {

struct ServiceConfig {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string dbPath;        // default: <data folder>/service.db
  std::string objectsDir;    // default: <data folder>/objects
  std::string cacheDir;      // default: <data folder>/cache (pronunciations)
  std::string dictionaryPath;
  std::string asrFixturePath;
  bool dev = false;          // prints login codes, enables the test routes
  bool test = false;         // enables the test routes only
  std::string testToken;     // when set, a test route call must carry it in "X-Test-Token"
  int deviceLimit = 3;
  int64_t startingBalance = 100;
  int64_t codeTtlSeconds = 600;
  int codeAttempts = 5;
  int64_t tokenTtlSeconds = 30LL * 24 * 3600;
  int64_t asrDelayMs = 3000;
  int64_t maxUploadBytes = 10485760;
  int64_t pronunciationCacheBytes = 100LL * 1024 * 1024;

  bool testRoutes() const { return dev || test; }
};

// Parses the arguments after the program name; on a bad argument returns nothing and writes why
// into error. "--help" sets help.
std::optional<ServiceConfig> parseServiceConfig(const std::vector<std::string>& args, std::string& error, bool& help);
std::string serviceUsage();

}  // namespace sonavi::service
