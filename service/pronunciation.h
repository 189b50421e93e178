// Spoken pronunciations: espeak-ng speaks the word into a WAV file, sox turns it into MP3, and
// the MP3 is kept in the cache folder for every later request of the same word.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace sonavi::service {

class Pronunciation {
 public:
  explicit Pronunciation(std::string cacheDir);

  // Lower case; letters, spaces, hyphens and apostrophes, starting with a letter, at most 64
  // characters. Anything else gives nothing.
  static std::optional<std::string> normalisedWord(const std::string& word);
  // The MP3 bytes of a valid word; throws when the speech tools fail.
  std::string mp3(const std::string& normalisedWord);

 private:
  std::string _dir;
  std::mutex _mutex;
};

}  // namespace sonavi::service
