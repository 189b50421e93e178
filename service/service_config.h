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
  // whisper, pocketsphinx or fixture; empty: whisper when its worker and model are installed,
  // else pocketsphinx.
  std::string recogniser;
  std::string asrModel;        // a size (tiny, base, small) or a folder; default: by the cores
  std::string asrModelsDir;    // the converted models; default: <speech folder>/models
  std::string asrPython;       // the worker's interpreter; default: <speech folder>/speech-venv
  std::string asrWorkerScript; // default: the one beside the service's sources
  int asrThreads = 0;          // CPU threads per recognition, 0: all
  int64_t asrMemoryMb = 3072;  // a worker bigger than this is killed and its task fails
  // A task may take asrBaseSeconds plus asrTimeFactor times the length of its audio; a worker
  // that takes longer is killed and its task fails.
  int64_t asrBaseSeconds = 120;
  double asrTimeFactor = 3.0;
  // piper or espeak; empty: piper when its voice is installed, else espeak.
  std::string voice;
  std::string voiceName = "en_US-ljspeech-medium";  // or en_GB-cori-high
  std::string voicesDir;       // default: <speech folder>/voices
  int asrWorkers = 2;                        // recognitions at once; the others wait
  int64_t asrLeaseMs = 60000;                // how long a running task stays a dead service's
  bool dev = false;          // prints login codes, enables the test routes
  bool test = false;         // enables the test routes only
  std::string testToken;     // a test route call must carry it in "X-Test-Token" (made at start when empty)
  int deviceLimit = 3;
  int64_t startingBalance = 100;
  int64_t codeTtlSeconds = 600;
  int codeAttempts = 5;
  int64_t tokenTtlSeconds = 30LL * 24 * 3600;
  int64_t asrDelayMs = 3000;
  // The fixture recogniser holds its worker this long per second of audio, as a real one does.
  int64_t asrFixturePaceMs = 0;
  int64_t maxUploadBytes = 10485760;
  // Connections are served by this many workers; a worker waits this long for each read of a
  // request and for the next request on a kept-alive connection, then lets the connection go.
  int workers = 1024;
  int readTimeoutSeconds = 5;
  // A whole request head must arrive within this time; one client address may hold this many
  // connections at once.
  int headTimeoutSeconds = 10;
  int connectionsPerAddress = 32;
  // The address of a reverse proxy in front (nginx): its X-Real-IP names the client.
  std::string trustedProxy;
  int64_t storageQuotaBytes = 2LL * 1024 * 1024 * 1024;  // stored object bytes per account
  // Login limits, each over the last hour. A code is bound to the client address that asked for
  // it. Codes sent to one e-mail address for one client address, codes asked for by one client
  // address, and codes of one e-mail address sent to client addresses it never logged in from;
  // wrong codes tried for one e-mail address from one client address, wrong codes from one client
  // address, and codes of one e-mail address tried from addresses it never logged in from (each
  // try counts once per code it is compared with: with 6-digit codes, the default lets at most 10
  // in a million of such tries match in an hour).
  int codeSendsPerEmail = 5;
  int codeSendsPerClient = 20;
  int codesToNewClientsPerEmail = 10;
  int wrongCodesPerEmail = 10;
  int wrongCodesPerClient = 30;
  int triesFromNewClientsPerEmail = 10;
  int64_t pronunciationCacheBytes = 100LL * 1024 * 1024;
  int64_t syncSweepSeconds = 300;  // how often the sync store drops what pulls no longer need

  bool testRoutes() const { return dev || test; }
};

// Parses the arguments after the program name; on a bad argument returns nothing and writes why
// into error. "--help" sets help.
std::optional<ServiceConfig> parseServiceConfig(const std::vector<std::string>& args, std::string& error, bool& help);
std::string serviceUsage();
// The Whisper model recognitions use on a machine with this many cores.
std::string defaultWhisperModel(unsigned cores);

}  // namespace sonavi::service
