// sonavi-service: the reference learning service. Prints "listening on http://HOST:PORT" on
// standard output when it accepts calls; with --dev also "login code for EMAIL: CODE" for every
// code it makes, as long as someone reads standard output (codes that find it full are dropped and
// counted on standard error). Other messages go to standard error. SIGTERM or SIGINT stop it after
// the calls under way have been answered; every answered write is already committed.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "accounts/account_service.h"
#include "common/crypto.h"
#include "dictionary/dictionary.h"
#include "http/fault_injector.h"
#include "recognition/fixture_recogniser.h"
#include "http/line_printer.h"
#include "common/log_text.h"
#include "objects/object_store.h"
#include "recognition/pocketsphinx_recogniser.h"
#include "points/points_ledger.h"
#include "dictionary/pronunciation.h"
#include "recognition/recognition_service.h"
#include "service_config.h"
#include "http/service_server.h"
#include "recognition/shadowing_check.h"
#include "dictionary/voice_worker.h"
#include "recognition/whisper_recogniser.h"
#include "sync/sync_store.h"
#include "sync/sync_sweeper.h"

using namespace sonavi::service;

int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  auto config = parseServiceConfig(std::vector<std::string>(argv + 1, argv + argc), error, help);
  if (!config) {
    if (help) {
      std::cout << serviceUsage();
      return 0;
    }
    std::cerr << "sonavi-service: " << error << "\n" << serviceUsage();
    return 2;
  }

  // The stop signals are taken by one thread with sigwait; every other thread blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The test routes grant points and inject faults: only a caller holding their token reaches
  // them, never just any process of this machine. Without one given, one is made for this run.
  std::string madeTestToken;
  if (config->testRoutes() && config->testToken.empty()) {
    madeTestToken = randomHex(16);
    config->testToken = madeTestToken;
  }

  try {
    if (!isPostgresUrl(config->dbPath)) {
      const auto dbParent = std::filesystem::path(config->dbPath).parent_path();
      if (!dbParent.empty()) std::filesystem::create_directories(dbParent);
    }
    Database db(config->dbPath);
    PointsLedger ledger(db);
    // Codes go out through a queue: a full pipe on either stream drops lines, it never holds a call.
    LinePrinter codeOutput(config->dev ? STDOUT_FILENO : STDERR_FILENO);
    AccountService accounts(db, ledger, *config, [&codeOutput, dev = config->dev](const std::string& email,
                                                                               const std::string& code) {
      if (dev) {
        codeOutput.print("login code for " + escapedForLog(email) + ": " + code);
      } else {
        codeOutput.print("[Accounts] a login code for " + escapedForLog(email) +
                         " was made; it would be sent by e-mail, but this service has no mailer, so the code is"
                         " not available (start with --dev to print codes)");
      }
    });
    ObjectStore objects(db, config->objectsDir, config->maxUploadBytes, config->storageQuotaBytes);
    SyncStore sync(db);
    SyncSweeper syncSweeper(sync, std::chrono::seconds(config->syncSweepSeconds));
    std::unique_ptr<Recogniser> recogniser;
    std::string recogniserText;
    const std::string modelFolder = whisperModelFolder(config->asrModelsDir, config->asrModel);
    std::string recogniserName = config->recogniser;
    if (recogniserName.empty()) {
      const bool installed = std::filesystem::is_regular_file(config->asrPython) && hasWhisperModel(modelFolder);
      recogniserName = installed ? "whisper" : "pocketsphinx";
      if (!installed)
        std::cerr << "[Service] the speech worker or its model " << modelFolder
                  << " is not installed (scripts/speech-worker installs them): recognising with pocketsphinx"
                  << std::endl;
    }
    if (recogniserName == "fixture") {
      recogniser = std::make_unique<FixtureRecogniser>(config->asrFixturePath, config->asrDelayMs,
                                                       config->asrFixturePaceMs);
      recogniserText = "fixture transcript after " + std::to_string(config->asrDelayMs) + " ms";
    } else if (recogniserName == "whisper") {
      WhisperOptions options;
      options.python = config->asrPython;
      options.script = config->asrWorkerScript;
      options.modelDir = modelFolder;
      // Recognitions at once share the cores rather than each taking them all.
      options.threads = config->asrThreads > 0
                            ? config->asrThreads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / config->asrWorkers);
      options.memoryLimitBytes = config->asrMemoryMb << 20;
      options.baseTimeMs = config->asrBaseSeconds * 1000;
      options.timeFactor = config->asrTimeFactor;
      options.scratchDir = config->cacheDir + "/asr";
      recogniser = std::make_unique<WhisperRecogniser>(options);
      recogniserText = "whisper, model " + modelFolder;
    } else {
      auto engine = std::make_unique<PocketsphinxRecogniser>();
      recogniserText = "pocketsphinx, model " + engine->options().modelDir;
      recogniser = std::move(engine);
    }
    RecognitionService recognition(db, objects, ledger, *recogniser, config->asrWorkers, config->asrLeaseMs);
    Dictionary dictionary(config->dictionaryPath);
    const std::string voiceFile = piperVoiceFile(config->voicesDir, config->voiceName);
    std::string voiceName = config->voice;
    if (voiceName.empty()) {
      const bool installed = std::filesystem::is_regular_file(config->asrPython) && !voiceFile.empty() &&
                             std::filesystem::is_regular_file(voiceFile);
      voiceName = installed ? "piper" : "espeak";
      if (!installed)
        std::cerr << "[Service] the piper voice " << config->voiceName
                  << " is not installed (scripts/speech-worker installs it): pronunciations by espeak-ng" << std::endl;
    }
    std::unique_ptr<VoiceWorker> voice;
    if (voiceName == "piper") {
      VoiceOptions options;
      options.python = config->asrPython;
      options.script = std::string(SONAVI_SERVICE_SOURCE_DIR) + "/speech_worker/voice_worker.py";
      options.voiceFile = voiceFile;
      options.name = config->voiceName;
      voice = std::make_unique<VoiceWorker>(options);
    }
    const bool british = config->voiceName.rfind("en_GB", 0) == 0;
    Pronunciation pronunciation(config->cacheDir, config->pronunciationCacheBytes, voice.get(),
                                british ? "en-gb" : "en-us");
    FaultInjector faults;
    // One check at a time beside the recognition tasks: each holds a worker with its model.
    ShadowingCheck shadowing(ledger, *recogniser, config->cacheDir + "/shadowing", 1);
    ServiceServer server(ServiceParts{*config, accounts, objects, sync, recognition, dictionary, pronunciation, ledger,
                                      faults, shadowing});

    const int port = server.bind();
    if (port < 0) {
      std::cerr << "sonavi-service: cannot listen on " << config->host << ":" << config->port << std::endl;
      return 1;
    }
    std::cerr << "[Service] database " << locationForLog(config->dbPath) << ", objects " << config->objectsDir << ", "
              << dictionary.size() << " dictionary entries, recogniser: " << recogniserText << ", voice: "
              << (voice ? "piper " + config->voiceName : std::string(british ? "espeak-ng en-gb" : "espeak-ng en-us"))
              << ", "
              << config->asrWorkers << " at once" << (config->dev ? ", development mode" : "")
              << (config->testRoutes() ? ", test routes on" : "") << std::endl;
    if (!config->dev)
      std::cerr << "[Service] login codes would be sent by e-mail; no mailer is configured, so they are not"
                   " available (start with --dev to print them)"
                << std::endl;

    std::atomic<bool> finished = false;
    std::thread stopper([&server, &finished, stopSignals] {
      int signalNumber = 0;
      sigwait(&stopSignals, &signalNumber);
      if (finished) return;
      std::cerr << "[Service] stopping" << std::endl;
      // A signal that comes before the server runs would find nothing to stop; ask until it ends.
      while (!finished) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    if (!madeTestToken.empty()) std::cout << "test token: " << madeTestToken << std::endl;
    const std::string shownHost = config->host.find(':') != std::string::npos ? "[" + config->host + "]" : config->host;
    std::cout << "listening on http://" << shownHost << ":" << port << std::endl;
    server.run();
    finished = true;
    if (stopper.joinable()) {
      pthread_kill(stopper.native_handle(), SIGTERM);
      stopper.join();
    }
    std::cerr << "[Service] stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "sonavi-service: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
