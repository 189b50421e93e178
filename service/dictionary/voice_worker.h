// The human voice for pronunciations: a piper voice in a program of its own (speech_worker/
// voice_worker.py in the speech worker's environment), started on the first word and kept for
// the next ones. One word at a time; a program that ends, does not answer in time or cannot
// speak a word is ended and started again for the next word, and the word is spoken by the
// fallback instead.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace sonavi::service {

class WorkerProcess;

struct VoiceOptions {
  std::string python;     // the speech worker environment's interpreter
  std::string script;     // voice_worker.py
  std::string voiceFile;  // the voice's .onnx (its .onnx.json beside it)
  std::string name;       // "en_US-ljspeech-medium"
  int64_t startTimeMs = 60'000;
  int64_t wordTimeMs = 10'000;
};

class VoiceWorker {
 public:
  // Throws when the interpreter, the program or the voice is missing.
  explicit VoiceWorker(VoiceOptions options);
  ~VoiceWorker();

  // Speaks text into a WAV file; false when the voice could not.
  bool speak(const std::string& text, const std::string& wavPath);
  const VoiceOptions& options() const { return _options; }

 private:
  bool _start();

  VoiceOptions _options;
  std::mutex _mutex;
  std::unique_ptr<WorkerProcess> _process;
};

// The .onnx file of a piper voice by its name, in the voices folder laid out as the voice
// collection is ("en_US-ljspeech-medium": en/en_US/ljspeech/medium/en_US-ljspeech-medium.onnx).
std::string piperVoiceFile(const std::string& voicesDir, const std::string& name);

}  // namespace sonavi::service
