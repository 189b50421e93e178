// Spoken pronunciations: the piper voice (or, without it or when it fails, espeak-ng) speaks
// the word into a WAV file, sox turns it into MP3, and
// the MP3 is kept in the cache folder for every later request of the same word. The folder holds
// at most a set number of bytes; the pronunciations made longest ago are removed first. Several
// services may share the folder: files appear under their names whole, and each service trims.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "dictionary/voice_worker.h"

namespace sonavi::service {

class Pronunciation {
 public:
  // voice may be null: espeak-ng speaks every word, with espeakVoice ("en-us" or "en-gb").
  Pronunciation(std::string cacheDir, int64_t maxCacheBytes, VoiceWorker* voice = nullptr,
                std::string espeakVoice = "en-us");

  // Lower case; letters, spaces, hyphens and apostrophes, starting with a letter, at most 64
  // characters. Anything else gives nothing.
  static std::optional<std::string> normalisedWord(const std::string& word);
  // The MP3 bytes of a valid word; throws when the speech tools fail.
  std::string mp3(const std::string& normalisedWord);

 private:
  void _trimCache(const std::string& keep);
  // sox makes part from wav (removed), which then takes the name path; its bytes, or nothing.
  std::optional<std::string> _encodeAndKeep(const std::string& wav, const std::string& part, const std::string& path);

  std::string _dir;
  int64_t _maxCacheBytes;
  VoiceWorker* _voice;
  std::string _espeakVoice;
  std::mutex _mutex;
};

}  // namespace sonavi::service
