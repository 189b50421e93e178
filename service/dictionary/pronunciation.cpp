/*
 * Turns a word into MP3 bytes, keeping the results in a folder whose size is capped. A request
 * first looks for a cached file; on a miss it takes the lock, looks again, has the voice worker or
 * espeak-ng write a WAV, and passes that to sox. The MP3 is made under a temporary name, read,
 * renamed into place, and then the oldest files are trimmed. If the voice worker is absent or its
 * attempt fails, espeak-ng speaks the word under a separate cache name.
 */
#include "dictionary/pronunciation.h"

#include <iostream>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/crypto.h"
#include "common/process_runner.h"

namespace sonavi::service {

namespace {

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// voice may be null, which leaves espeak-ng alone to speak; it is kept as a plain pointer and has
// to outlive this object.
Pronunciation::Pronunciation(std::string cacheDir, int64_t maxCacheBytes, VoiceWorker* voice, std::string espeakVoice)
    : _dir(std::move(cacheDir) + "/pronunciations"),
      _maxCacheBytes(maxCacheBytes),
      _voice(voice),
      _espeakVoice(std::move(espeakVoice)) {
  std::filesystem::create_directories(_dir);
}

// "Don't" becomes "don't"; "-v" and "café" give nothing. The first character must be a letter
// because mp3 passes the word to espeak-ng as an argument, where a leading hyphen would read as an
// option.
std::optional<std::string> Pronunciation::normalisedWord(const std::string& word) {
  if (word.empty() || word.size() > 64) return std::nullopt;
  std::string out;
  for (const unsigned char c : word) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != ' ' && c != '-' && c != '\'') return std::nullopt;
    out.push_back(static_cast<char>(std::tolower(c)));
  }
  if (!std::isalpha(static_cast<unsigned char>(out.front()))) return std::nullopt;
  return out;
}

std::string Pronunciation::mp3(const std::string& word) {
  // The file name is a digest of the word (and of the voice), so no text of the request becomes
  // part of a path. espeak-ng's pronunciations keep the names they always had.
  if (_voice) {
    // The line break keeps voice name and word apart: without it, "ab" with "c" and "a" with "bc"
    // would share a digest.
    const std::string path = _dir + "/" + sha256Hex(_voice->options().name + "\n" + word).substr(0, 32) + ".mp3";
    if (auto cached = readFile(path)) return *cached;
    // Held to the end of this block only, so the fallback below locks _mutex anew instead of while
    // already holding it.
    std::lock_guard lock(_mutex);
    // Another thread may have made the file while this one waited for the lock.
    if (auto cached = readFile(path)) return *cached;
    // Lying in the cache folder itself, the temporary file can be renamed without crossing file
    // systems, and its leading dot hides it from _trimCache. The random part keeps services that
    // share the folder from writing to the same file.
    const std::string stem = _dir + "/.making-" + randomHex(8);
    const std::string wav = stem + ".wav";
    const bool spoken = _voice->speak(word, wav);
    if (spoken) {
      if (auto bytes = _encodeAndKeep(wav, stem + ".mp3", path)) return *bytes;
    }
    ::unlink(wav.c_str());
    // The fallback speaks it below.
  }
  const std::string path = _dir + "/" + sha256Hex(word).substr(0, 32) + ".mp3";
  if (auto cached = readFile(path)) return *cached;
  std::lock_guard lock(_mutex);
  if (auto cached = readFile(path)) return *cached;
  const std::string stem = _dir + "/.making-" + randomHex(8);
  const std::string wav = stem + ".wav";
  const ProcessResult speak = runProcess({"espeak-ng", "-v", _espeakVoice, "-w", wav, word});
  if (!speak.started || speak.exitCode != 0) {
    ::unlink(wav.c_str());
    throw std::runtime_error(!speak.started ? "espeak-ng is not installed" : "espeak-ng failed");
  }
  if (auto bytes = _encodeAndKeep(wav, stem + ".mp3", path)) return *bytes;
  throw std::runtime_error("sox could not write the MP3, or the pronunciation cache cannot be written");
}

// Uses up the WAV whether or not encoding works. Both callers hold _mutex, which also covers the
// trimming at the end.
std::optional<std::string> Pronunciation::_encodeAndKeep(const std::string& wav, const std::string& part,
                                                         const std::string& path) {
  const ProcessResult encode = runProcess({"sox", wav, "-C", "64", part});
  ::unlink(wav.c_str());
  // The answer is read before the file takes its name: services sharing this folder trim it
  // too, and may remove a named file at any moment.
  const auto bytes = encode.started && encode.exitCode == 0 ? readFile(part) : std::nullopt;
  // The rename puts a complete file in place in one step, so a reader that takes no lock does not
  // meet a half-written MP3.
  if (!bytes || std::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    std::cerr << "[Pronunciation] " << (!encode.started ? "sox is not installed" : encode.exitCode != 0 ? "sox could not write MP3" : "the pronunciation cache cannot be written") << std::endl;
    return std::nullopt;
  }
  _trimCache(path);
  return bytes;
}

// Goes by the time a file was written; a cache hit does not renew it, so a word in frequent use
// can still be dropped. With a cap of 100 and sizes 40, 30 and 50 from oldest to newest, the total
// of 120 falls to 80 after one removal and the loop stops.
void Pronunciation::_trimCache(const std::string& keep) {
  namespace fs = std::filesystem;
  struct Entry {
    fs::file_time_type madeAt;
    std::uintmax_t size;
    fs::path path;
  };
  std::vector<Entry> entries;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(_dir, ec)) {
    // Names with a leading dot are MP3s still being made, perhaps by another service.
    if (!item.is_regular_file(ec) || item.path().extension() != ".mp3" || item.path().filename().string()[0] == '.')
      continue;
    Entry entry{item.last_write_time(ec), item.file_size(ec), item.path()};
    if (ec) continue;
    total += entry.size;
    entries.push_back(std::move(entry));
  }
  if (total <= static_cast<std::uintmax_t>(_maxCacheBytes)) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.madeAt < b.madeAt; });
  for (const auto& entry : entries) {
    if (total <= static_cast<std::uintmax_t>(_maxCacheBytes)) break;
    if (entry.path == fs::path(keep)) continue;  // the one just made is answered from memory anyway
    if (fs::remove(entry.path, ec)) total -= entry.size;
  }
}

}  // namespace sonavi::service
