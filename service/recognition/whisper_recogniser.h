// The recogniser of real speech: a Whisper model run by the speech worker (a Python program in a
// virtual environment of its own, see speech_worker/), which the service starts, feeds and
// watches. ffmpeg decodes the audio here; the worker gets the samples and answers the words with
// their times and punctuation, and the sentences are made from those, their edges snapped to the
// silences around them.
//
// A worker is started on the first task and kept for the next ones (loading the model takes a
// few seconds); recognitions at once get one each. A worker that ends, grows past its memory
// limit or takes longer than its time limit for a task is killed, the task fails (its points go
// back) and the next task starts a new worker. When the service stops, a worker under way is
// killed and the task waits for the next start.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "recognition/recogniser.h"
#include "recognition/sentence_splitter.h"

namespace sonavi::service {

class WorkerProcess;

struct WhisperOptions {
  std::string python;       // the worker environment's interpreter
  std::string script;       // speech_worker.py
  std::string modelDir;     // a converted model folder (model.bin, tokenizer.json...)
  int threads = 0;          // CPU threads per worker, 0: all
  int64_t memoryLimitBytes = 3LL << 30;
  // A task may take this long plus timeFactor times the length of its audio.
  int64_t baseTimeMs = 120'000;
  double timeFactor = 3.0;
  // Starting a worker (loading the model) may take this long.
  int64_t startTimeMs = 180'000;
  std::string scratchDir;   // the decoded samples while a task runs
  SentenceRules sentences;
};

class WhisperRecogniser : public Recogniser {
 public:
  // Throws when the interpreter, the worker or the model is missing.
  explicit WhisperRecogniser(WhisperOptions options);
  ~WhisperRecogniser() override;

  int64_t processingMs(const std::string& audioPath) override;
  Transcript recognise(const std::string& audioPath, const RecognitionControl& control) override;

  const WhisperOptions& options() const { return _options; }
  // The most resident memory a worker was seen to use, in bytes.
  int64_t peakResidentBytes() const { return _peakResident.load(); }

 private:
  // An idle worker (kept: it has loaded its model) or a new one.
  std::unique_ptr<WorkerProcess> _takeWorker(bool& kept);
  void _giveBack(std::unique_ptr<WorkerProcess> worker);
  void _notePeak(int64_t resident);

  WhisperOptions _options;
  std::mutex _mutex;
  std::vector<std::unique_ptr<WorkerProcess>> _idle;
  std::atomic<int64_t> _peakResident{0};
};

// The folder of a converted model for a size ("tiny", "base", "small") or a folder named as such.
std::string whisperModelFolder(const std::string& modelsDir, const std::string& model);
// True when a folder holds a converted model.
bool hasWhisperModel(const std::string& folder);

}  // namespace sonavi::service
