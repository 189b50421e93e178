/*
 * Loads the fixture once, in the constructor, and hands out a copy of that transcript on every
 * call, whatever the audio.
 */
#include "fixture_recogniser.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sonavi::service {

FixtureRecogniser::FixtureRecogniser(const std::string& fixturePath, int64_t delayMs) : _delayMs(delayMs) {
  std::ifstream in(fixturePath);
  if (!in) throw std::runtime_error("cannot read the recognition fixture " + fixturePath);
  std::stringstream text;
  text << in.rdbuf();
  const Json fixture = Json::parse(text.str(), nullptr, false);
  // is_object is tested before value, which throws on other types; a missing list reads as null
  // and so fails is_array.
  if (fixture.is_discarded() || !fixture.is_object() || !fixture.value("sentences", Json()).is_array() ||
      !fixture.value("translations", Json()).is_array())
    throw std::runtime_error("the recognition fixture needs \"sentences\" and \"translations\" lists");
  _transcript.sentences = fixture["sentences"];
  _transcript.translations = fixture["translations"];
}

// Only reports the delay; nothing here waits.
int64_t FixtureRecogniser::processingMs(const std::string&) { return _delayMs; }

Transcript FixtureRecogniser::recognise(const std::string&, const RecognitionControl&) { return _transcript; }

}  // namespace sonavi::service
