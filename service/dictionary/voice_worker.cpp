/*
 * Speaks words through a child process that takes and gives JSON, one message per line. speak
 * sends a request and waits for its answer with nextMessage; when no process is kept, _start
 * launches one and waits for its ready message first. The shared state is _process, null while
 * none is kept. speak holds _mutex over the whole exchange, so requests and answers stay paired.
 */
#include "dictionary/voice_worker.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "common/log_text.h"
#include "recognition/worker_process.h"

namespace sonavi::service {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The next message of the program, or nothing when it ended or did not answer in time.
std::optional<Json> nextMessage(WorkerProcess& process, int64_t waitMs) {
  // One deadline covers all the lines read, so a program that keeps printing other text cannot
  // stretch the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::string line;
  while (std::chrono::steady_clock::now() < until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const auto read = process.readLine(line, std::max(left, std::chrono::milliseconds(1)));
    if (read != WorkerProcess::Read::line) return std::nullopt;
    // Parsing without exceptions turns a line that is not JSON into a discarded value; it is
    // skipped, like JSON that is not an object.
    Json message = Json::parse(line, nullptr, false);
    if (message.is_object()) return message;
  }
  return std::nullopt;
}

}  // namespace

std::string piperVoiceFile(const std::string& voicesDir, const std::string& name) {
  // language_REGION-speaker-quality
  const auto firstDash = name.find('-');
  // In en_US-ljspeech-medium the dashes are at 5 and 14 and the underscore at 2, which gives en,
  // en_US, ljspeech and medium. Further dashes between these two stay in the speaker.
  const auto lastDash = name.rfind('-');
  const auto underscore = name.find('_');
  // A malformed name gives an empty path, which the VoiceWorker constructor rejects.
  if (firstDash == std::string::npos || lastDash == firstDash || underscore == std::string::npos ||
      underscore > firstDash || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return {};
  const std::string locale = name.substr(0, firstDash);
  const std::string speaker = name.substr(firstDash + 1, lastDash - firstDash - 1);
  const std::string quality = name.substr(lastDash + 1);
  return (fs::path(voicesDir) / locale.substr(0, underscore) / locale / speaker / quality / (name + ".onnx")).string();
}

VoiceWorker::VoiceWorker(VoiceOptions options) : _options(std::move(options)) {
  if (!fs::is_regular_file(_options.python))
    throw std::runtime_error("the speech worker's environment is missing: no " + _options.python);
  if (!fs::is_regular_file(_options.script)) throw std::runtime_error("the voice program is missing: " + _options.script);
  if (_options.voiceFile.empty() || !fs::is_regular_file(_options.voiceFile) ||
      !fs::is_regular_file(_options.voiceFile + ".json"))
    throw std::runtime_error("the voice " + _options.name + " is missing (scripts/speech-worker fetches it)");
}

// Defined here, where WorkerProcess is complete, because unique_ptr needs the full type to delete
// it.
VoiceWorker::~VoiceWorker() = default;

bool VoiceWorker::_start() {
  _process = std::make_unique<WorkerProcess>(
      std::vector<std::string>{_options.python, _options.script, "--voice", _options.voiceFile});
  const auto ready = nextMessage(*_process, _options.startTimeMs);
  if (ready && ready->value("ready", false)) return true;
  std::cerr << "[Pronunciation] the voice cannot start"
            << (ready ? ": " + escapedForLog(ready->value("error", std::string())) : std::string()) << std::endl;
  _process.reset();
  return false;
}

bool VoiceWorker::speak(const std::string& text, const std::string& wavPath) {
  std::lock_guard lock(_mutex);
  Json request;
  request["text"] = text;
  request["wav"] = wavPath;
  // A kept program may have ended since the last word: then a new one is tried once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (_process && !_process->running()) _process.reset();
    // Only a process left from an earlier call earns a second attempt; a fresh one that fails ends
    // the call. With the default limits the waits can add up to 10 + 60 + 10 seconds, all under
    // the lock.
    const bool kept = _process != nullptr;
    if (!_process && !_start()) return false;
    if (_process->send(request.dump())) {
      const auto answer = nextMessage(*_process, _options.wordTimeMs);
      if (answer && answer->value("done", false)) return true;
      if (answer) {
        std::cerr << "[Pronunciation] the voice cannot speak a word: "
                  << escapedForLog(answer->value("error", std::string())) << std::endl;
        return false;
      }
    }
    std::cerr << "[Pronunciation] the voice ended or did not answer in time" << std::endl;
    // Dropping the process also drops a late answer, which the next word would otherwise take for
    // its own.
    _process.reset();
    if (!kept) return false;
  }
  return false;
}

}  // namespace sonavi::service
