// The development recogniser: answers every audio with the transcript of a fixture file after a
// configured delay, so a client's trigger-and-poll flow runs for real without a speech engine.
#pragma once

#include "recogniser.h"

namespace sonavi::service {

class FixtureRecogniser : public Recogniser {
 public:
  // Throws when the fixture file cannot be read.
  FixtureRecogniser(const std::string& fixturePath, int64_t delayMs);

  int64_t processingMs(const std::string& audioPath) override;
  Transcript recognise(const std::string& audioPath, const RecognitionControl& control) override;

 private:
  Transcript _transcript;
  int64_t _delayMs;
};

}  // namespace sonavi::service
