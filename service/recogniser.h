// A speech recogniser for uploaded audio: English sentences with times and a Chinese translation
// of each. The recognition service asks it how long a task takes and then for the transcript.
#pragma once

#include <cstdint>
#include <string>

#include "json_fields.h"

namespace sonavi::service {

struct Transcript {
  Json sentences = Json::array();     // objects with "text", "startTime", "endTime" (milliseconds)
  Json translations = Json::array();  // one text per sentence
};

class Recogniser {
 public:
  virtual ~Recogniser() = default;
  // How long after the start the transcript of this audio is ready.
  virtual int64_t processingMs(const std::string& audioPath) = 0;
  virtual Transcript recognise(const std::string& audioPath) = 0;
};

}  // namespace sonavi::service
