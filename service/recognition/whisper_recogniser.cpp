/*
 * Turns an audio file into a transcript with the help of a worker process: the decoded samples go
 * into a scratch file, a JSON request names that file, and JSON lines are read until one is no
 * progress report. Loudness levels gathered while decoding are used after the answer, to move the
 * sentence edges. The mutex guards the list of idle workers, while a worker taken from it belongs
 * to one call until it is given back. A worker goes back only after it has answered; one that
 * fails or is stopped is killed.
 */
#include "recognition/whisper_recogniser.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "recognition/audio_decoder.h"
#include "recognition/sentence_json.h"
#include "common/crypto.h"
#include "common/log_text.h"
#include "recognition/speech_levels.h"
#include "recognition/worker_process.h"

namespace sonavi::service {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting recognition looks whether the service stops and how big its worker is.
constexpr std::chrono::milliseconds kLookEvery{200};

// Holds a path and creates nothing itself. In recognise it is declared before the worker, so on a
// throw the worker is destroyed first and the file it reads is removed after.
class ScratchFile {
 public:
  explicit ScratchFile(fs::path path) : _path(std::move(path)) {}
  ~ScratchFile() {
    std::error_code ignored;
    fs::remove(_path, ignored);
  }
  const fs::path& path() const { return _path; }

 private:
  fs::path _path;
};

}  // namespace

// "base" becomes modelsDir/faster-whisper-base, while a name with a slash, such as "./base", is
// taken as a folder and returned unchanged.
std::string whisperModelFolder(const std::string& modelsDir, const std::string& model) {
  if (model.find('/') != std::string::npos) return model;
  return (fs::path(modelsDir) / ("faster-whisper-" + model)).string();
}

bool hasWhisperModel(const std::string& folder) {
  return fs::is_regular_file(fs::path(folder) / "model.bin") && fs::is_regular_file(fs::path(folder) / "tokenizer.json");
}

// The parts are checked here so that a missing one shows at construction and not in the first
// task.
WhisperRecogniser::WhisperRecogniser(WhisperOptions options) : _options(std::move(options)) {
  if (!fs::is_regular_file(_options.python))
    throw std::runtime_error("the speech worker's environment is missing: no " + _options.python +
                             " (scripts/setup installs it)");
  if (!fs::is_regular_file(_options.script)) throw std::runtime_error("the speech worker is missing: " + _options.script);
  if (!hasWhisperModel(_options.modelDir))
    throw std::runtime_error("the Whisper model is missing: " + _options.modelDir + " (scripts/setup fetches it)");
  if (_options.scratchDir.empty()) _options.scratchDir = fs::temp_directory_path().string();
  fs::create_directories(_options.scratchDir);
}

WhisperRecogniser::~WhisperRecogniser() = default;

int64_t WhisperRecogniser::processingMs(const std::string&) { return 0; }

// Idle workers are taken from the back, the one last returned first. One that has ended is dropped
// and the next is tried; kept tells the caller whether a ready message is still to be read.
std::unique_ptr<WorkerProcess> WhisperRecogniser::_takeWorker(bool& kept) {
  {
    std::lock_guard lock(_mutex);
    while (!_idle.empty()) {
      auto worker = std::move(_idle.back());
      _idle.pop_back();
      kept = worker->running();
      if (kept) return worker;
      std::cerr << "[Recognition] the speech worker ended while idle; a new one starts" << std::endl;
    }
  }
  // The new process is started after the lock is released, so other calls can take or return
  // workers meanwhile.
  kept = false;
  auto worker = std::make_unique<WorkerProcess>(std::vector<std::string>{
      _options.python, _options.script, "--model", _options.modelDir, "--threads", std::to_string(_options.threads)});
  return worker;
}

// A failed exchange reloads peak, so the loop ends when this value is stored or one at least as
// large is found. With a peak of 100 and two threads bringing 120 and 150, it ends at 150 in
// either order.
void WhisperRecogniser::_notePeak(int64_t resident) {
  for (int64_t peak = _peakResident.load(); resident > peak && !_peakResident.compare_exchange_weak(peak, resident);) {
  }
}

void WhisperRecogniser::_giveBack(std::unique_ptr<WorkerProcess> worker) {
  std::lock_guard lock(_mutex);
  _idle.push_back(std::move(worker));
}

Transcript WhisperRecogniser::recognise(const std::string& audioPath, const RecognitionControl& control) {
  // The samples go into a scratch file the worker reads; their levels are kept for the edges.
  ScratchFile pcm(fs::path(_options.scratchDir) / ("asr-" + randomHex(8) + ".s16"));
  SpeechLevels levels;
  int64_t sampleCount = 0;
  {
    // The enclosing block closes the stream before the worker is told of the file, so no samples
    // are left in the buffer.
    std::ofstream out(pcm.path(), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + pcm.path().string());
    const bool finished = decodeAudio(audioPath, [&](std::span<const int16_t> samples) {
      // Returning false is how a stop reaches the decoder; the unfinished decode then becomes
      // RecognitionStopped below.
      if (control.stopping()) return false;
      out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size_bytes()));
      if (!out) throw std::runtime_error("cannot write " + pcm.path().string() + " (disk full?)");
      levels.add(samples);
      sampleCount += static_cast<int64_t>(samples.size());
      return true;
    });
    if (!finished) throw RecognitionStopped();
  }
  const int64_t audioMs = sampleCount * 1000 / kSpeechSampleRate;

  bool kept = false;
  std::unique_ptr<WorkerProcess> worker = _takeWorker(kept);
  std::string line;
  // A worker that is new says when its model is loaded; one kept from before is ready.
  auto waitFor = [&](Clock::time_point deadline, const char* what) -> Json {
    // Each turn waits at most kLookEvery for a line, so a stop, the memory limit and the deadline
    // are noticed even while the worker is silent. The limits are tested before a line is used, so
    // an answer from a worker over its limit is dropped. Lines that are no JSON object are logged
    // and skipped without extending the deadline.
    for (;;) {
      if (control.stopping()) {
        worker->kill();
        throw RecognitionStopped();
      }
      const auto read = worker->readLine(line, kLookEvery);
      if (read == WorkerProcess::Read::ended) {
        worker->kill();
        throw std::runtime_error(std::string("the speech worker ended ") + what);
      }
      // Its size and time are looked at whether it spoke or not.
      const int64_t resident = worker->residentBytes();
      _notePeak(resident);
      if (resident > _options.memoryLimitBytes) {
        worker->kill();
        throw std::runtime_error("the speech worker used " + std::to_string(resident >> 20) + " MiB, more than its " +
                                 std::to_string(_options.memoryLimitBytes >> 20) + " MiB, " + what);
      }
      if (Clock::now() > deadline) {
        worker->kill();
        throw std::runtime_error(std::string("the speech worker took too long ") + what);
      }
      if (read == WorkerProcess::Read::line) {
        // With exceptions turned off, a bad line gives a discarded value, which is not an object
        // and so falls through to the log.
        Json message = Json::parse(line, nullptr, false);
        if (message.is_object()) return message;
        std::cerr << "[Recognition] the speech worker said: " << escapedForLog(line) << std::endl;
      }
    }
  };
  // A kept worker said it was ready before; a new one says so first.
  if (!kept) {
    // Loading the model has a time limit of its own and takes nothing from the task's.
    const Json ready = waitFor(Clock::now() + std::chrono::milliseconds(_options.startTimeMs), "while loading its model");
    if (!ready.value("ready", false)) {
      worker->kill();
      throw std::runtime_error("the speech worker cannot start: " + ready.value("error", std::string("no reason given")));
    }
  }

  Json request;
  request["pcm"] = pcm.path().string();
  request["sampleRate"] = kSpeechSampleRate;
  // dump() without an indent escapes line breaks inside strings, so the request stays the single
  // line that send ends with a newline.
  if (!worker->send(request.dump())) {
    worker->kill();
    throw std::runtime_error("the speech worker does not take requests");
  }
  // With the default options, 60 s of audio may take 120 s + 3 * 60 s = 300 s. The deadline is
  // fixed once, so progress messages do not push it back.
  const auto deadline = Clock::now() + std::chrono::milliseconds(_options.baseTimeMs) +
                        std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(audioMs) * _options.timeFactor));
  Json answer;
  for (;;) {
    answer = waitFor(deadline, "during the recognition");
    if (answer.contains("progressMs")) {
      // Capped so that the reported progress never passes the length of the audio.
      control.progress(std::min<int64_t>(answer["progressMs"].get<int64_t>(), audioMs));
      continue;
    }
    break;
  }
  if (!answer.contains("words")) {
    // The worker is still fine; the audio was not.
    const std::string why = answer.value("error", std::string("an answer without words"));
    // Given back before the throw, as unwinding would otherwise destroy the worker and, with it,
    // kill the process and its loaded model.
    _giveBack(std::move(worker));
    throw std::runtime_error("the speech worker cannot recognise the audio: " + why);
  }
  // The answer is already copied out, so another task can have the worker while the sentences are
  // made.
  _giveBack(std::move(worker));

  std::vector<TimedWord> words;
  for (const Json& w : answer["words"]) {
    if (!w.is_object() || !w.value("text", Json()).is_string()) continue;
    words.push_back({w["text"].get<std::string>(), w.value("startMs", int64_t{0}), w.value("endMs", int64_t{0})});
  }
  std::vector<TimedSentence> sentences = splitPunctuated(words, _options.sentences);
  // Snapping needs the finished sentences, since it moves their edges and limits each one by its
  // neighbours.
  levels.snap(sentences);
  control.progress(audioMs);

  Transcript transcript;
  for (const TimedSentence& sentence : sentences) {
    // Each sentence gets one translation entry, which keeps the two lists the same length.
    transcript.sentences.push_back(sentenceJson(sentence));
    // No translation model is installed: the translation stays empty, never the English text.
    transcript.translations.push_back("");
  }
  return transcript;
}

}  // namespace sonavi::service
