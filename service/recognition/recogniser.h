// A speech recogniser for uploaded audio: English sentences with times and a Chinese translation
// of each. The recognition service asks it how long a task takes and then, on one of its worker
// threads, for the transcript.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>

namespace sonavi::service {

using Json = nlohmann::ordered_json;

struct Transcript {
  Json sentences = Json::array();     // objects with "text", "startTime", "endTime" (milliseconds)
  Json translations = Json::array();  // one text per sentence
};

// What a recognition reports while it runs, and how it learns that the service is stopping.
struct RecognitionControl {
  std::function<void(int64_t recognisedMs)> progress = [](int64_t) {};
  std::function<bool()> stopping = [] { return false; };
};

// Thrown by recognise when it gave up because the service is stopping; the task is not finished.
class RecognitionStopped : public std::runtime_error {
 public:
  RecognitionStopped() : std::runtime_error("the service is stopping") {}
};

class Recogniser {
 public:
  virtual ~Recogniser() = default;
  // The least time after the start before the transcript of this audio is given out.
  virtual int64_t processingMs(const std::string& audioPath) = 0;
  // May run on several threads at once. Throws when the audio cannot be recognised.
  virtual Transcript recognise(const std::string& audioPath, const RecognitionControl& control) = 0;
};

}  // namespace sonavi::service
