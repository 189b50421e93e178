// The development recogniser: answers every audio with the transcript of a fixture file after a
// configured delay, so a client's trigger-and-poll flow runs for real without a speech engine.
// With a pace it also works on each audio for that long per second of it, holding its worker,
// reporting progress and giving up when the service stops, as a real recogniser does.
#pragma once

#include "recognition/recogniser.h"

namespace sonavi::service {

class FixtureRecogniser : public Recogniser {
 public:
  // Throws when the fixture file cannot be read.
  FixtureRecogniser(const std::string& fixturePath, int64_t delayMs, int64_t paceMsPerSecond = 0);

  int64_t processingMs(const std::string& audioPath) override;
  Transcript recognise(const std::string& audioPath, const RecognitionControl& control) override;

 private:
  Transcript _transcript;
  int64_t _delayMs;
  int64_t _paceMsPerSecond;
};

}  // namespace sonavi::service
