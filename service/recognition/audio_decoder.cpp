#include "recognition/audio_decoder.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/process_runner.h"

namespace sonavi::service {

bool decodeAudio(const std::string& path, const std::function<bool(std::span<const int16_t>)>& onSamples) {
  // "file:" with an absolute path: ffmpeg takes the name as a local file whatever it looks like
  // (a name such as "http://..." or "pipe:0" would otherwise choose another protocol).
  const std::string input = "file:" + std::filesystem::absolute(path).string();
  const std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", input,
                                         "-vn", "-ac", "1", "-ar", std::to_string(kSpeechSampleRate),
                                         "-f", "s16le", "-acodec", "pcm_s16le", "pipe:1"};
  std::vector<int16_t> samples;
  char carry = 0;
  bool carrying = false;
  bool stopped = false;
  std::exception_ptr failure;
  const ProcessResult result = runProcess(argv, [&](std::string_view bytes) {
    samples.clear();
    std::size_t at = 0;
    if (carrying && !bytes.empty()) {
      const char pair[2] = {carry, bytes[0]};
      int16_t sample;
      std::memcpy(&sample, pair, 2);
      samples.push_back(sample);
      at = 1;
      carrying = false;
    }
    const std::size_t whole = (bytes.size() - at) / 2;
    const std::size_t first = samples.size();
    samples.resize(first + whole);
    std::memcpy(samples.data() + first, bytes.data() + at, whole * 2);
    at += whole * 2;
    if (at < bytes.size()) {
      carry = bytes[at];
      carrying = true;
    }
    // The child is ended before an exception from onSamples goes on.
    try {
      if (onSamples(samples)) return true;
      stopped = true;
    } catch (...) {
      failure = std::current_exception();
    }
    return false;
  });
  if (failure) std::rethrow_exception(failure);
  if (stopped) return false;
  if (!result.started) throw std::runtime_error("ffmpeg cannot be started");
  if (result.exitCode != 0)
    throw std::runtime_error("ffmpeg cannot decode the audio (exit code " + std::to_string(result.exitCode) + ")");
  return true;
}

}  // namespace sonavi::service
