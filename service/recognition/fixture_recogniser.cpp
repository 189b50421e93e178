/*
 * Reads one transcript from a JSON file when constructed and gives a copy of it for every audio.
 * With no pace recognise returns at once; with one it spends time in proportion to the audio's
 * length, reporting progress and watching for a stop. It only reads the members, so calls on
 * several threads share no changing state.
 */
#include "recognition/fixture_recogniser.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "recognition/recognition_service.h"

namespace sonavi::service {

FixtureRecogniser::FixtureRecogniser(const std::string& fixturePath, int64_t delayMs, int64_t paceMsPerSecond)
    : _delayMs(delayMs), _paceMsPerSecond(paceMsPerSecond) {
  std::ifstream in(fixturePath);
  if (!in) throw std::runtime_error("cannot read the recognition fixture " + fixturePath);
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions turns bad JSON into a discarded value, so it ends in the same error
  // as missing lists.
  const Json fixture = Json::parse(text.str(), nullptr, false);
  if (fixture.is_discarded() || !fixture.is_object() || !fixture.value("sentences", Json()).is_array() ||
      !fixture.value("translations", Json()).is_array())
    throw std::runtime_error("the recognition fixture needs \"sentences\" and \"translations\" lists");
  _transcript.sentences = fixture["sentences"];
  _transcript.translations = fixture["translations"];
}

int64_t FixtureRecogniser::processingMs(const std::string&) { return _delayMs; }

Transcript FixtureRecogniser::recognise(const std::string& audioPath, const RecognitionControl& control) {
  if (_paceMsPerSecond <= 0) return _transcript;
  std::error_code error;
  const auto size = std::filesystem::file_size(audioPath, error);
  const double seconds = audioSeconds(audioPath, error ? 0 : static_cast<int64_t>(size));
  const int64_t audioMs = static_cast<int64_t>(seconds * 1000);
  // 10 s of audio at a pace of 200 gives 2000 ms of work.
  const auto workMs = static_cast<int64_t>(seconds * static_cast<double>(_paceMsPerSecond));
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    if (control.stopping()) throw RecognitionStopped();
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (spent >= workMs) break;
    control.progress(workMs > 0 ? audioMs * spent / workMs : audioMs);
    // Sleeping 100 ms at most keeps a stop from waiting long; the last sleep is cut to the time
    // left.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(100, workMs - spent)));
  }
  return _transcript;
}

}  // namespace sonavi::service
