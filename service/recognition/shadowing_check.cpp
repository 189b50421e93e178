/*
 * Takes one recording through its size check, a scratch file, a measured length, a wait for a
 * place, a charge and the recognition, then builds the JSON answer from the sentences that come
 * back. The order matters: what can be refused from the recording alone is refused before a place
 * is taken or points move, and the charge precedes the recognition, so a failure there is answered
 * with a refund. The scratch file and the place are held by local objects, so a return or a throw
 * gives them up. Concurrent calls share the count of running checks, which the mutex guards.
 */
#include "recognition/shadowing_check.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "http/api_error.h"
#include "common/crypto.h"
#include "common/log_text.h"
#include "recognition/wav_duration.h"

namespace sonavi::service {

namespace fs = std::filesystem;

namespace {

// The recording while it is recognised; gone after, whatever happened.
class ScratchWav {
 public:
  // The random part of the name keeps checks that run at once from writing to the same file.
  ScratchWav(const fs::path& dir, const std::string& bytes) : _path(dir / ("shadow-" + randomHex(8) + ".wav")) {
    fs::create_directories(dir);
    std::ofstream out(_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors the buffer would still hide; a failed open or write shows here
    // too, since the stream stays in its failed state.
    if (!out.flush()) throw std::runtime_error("cannot write " + _path.string() + " (disk full?)");
  }
  ~ScratchWav() {
    // The error code overload is used because a destructor must not throw.
    std::error_code ignored;
    fs::remove(_path, ignored);
  }
  ScratchWav(const ScratchWav&) = delete;
  ScratchWav& operator=(const ScratchWav&) = delete;
  const fs::path& path() const { return _path; }

 private:
  fs::path _path;
};

ApiError tooLong() {
  return ApiError(400, "RECORDING_TOO_LONG", "录音过长，跟读检查最多 20 秒", "the recording is longer than 20 s");
}

// A word's text and times; a sentence without words of its own gives its words spread over its time.
void addWords(const Json& sentence, Json& words) {
  const auto own = sentence.find("words");
  if (own != sentence.end() && own->is_array() && !own->empty()) {
    for (const Json& w : *own) {
      if (!w.is_object() || !w.value("text", Json()).is_string()) continue;
      Json word;
      word["text"] = w["text"];
      word["startTime"] = w.value("startTime", int64_t{0});
      word["endTime"] = w.value("endTime", int64_t{0});
      words.push_back(std::move(word));
    }
    return;
  }
  if (!sentence.value("text", Json()).is_string()) return;
  std::vector<std::string> pieces;
  const std::string text = sentence["text"].get<std::string>();
  for (std::size_t at = 0; at < text.size();) {
    // For the last word find gives npos, which min turns into the text's length. Two spaces in a
    // row give end == at, so no empty piece is kept.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) pieces.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const int64_t start = sentence.value("startTime", int64_t{0});
  // An end before the start counts as no time at all, so no word gets a negative length.
  const int64_t span = std::max<int64_t>(0, sentence.value("endTime", int64_t{0}) - start);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Json word;
    word["text"] = pieces[i];
    // Three words over 1000 to 2000 ms get 1000-1333, 1333-1666 and 1666-2000. Multiplying before
    // dividing makes neighbours share an edge and the last word end exactly with the sentence.
    word["startTime"] = start + span * static_cast<int64_t>(i) / static_cast<int64_t>(pieces.size());
    word["endTime"] = start + span * static_cast<int64_t>(i + 1) / static_cast<int64_t>(pieces.size());
    words.push_back(std::move(word));
  }
}

}  // namespace

// An atOnce of zero or less still gives one place; otherwise no check could ever enter.
ShadowingCheck::ShadowingCheck(PointsLedger& ledger, Recogniser& recogniser, std::string scratchDir, int atOnce,
                               std::chrono::milliseconds longestWait)
    : _ledger(ledger),
      _recogniser(recogniser),
      _scratchDir(std::move(scratchDir)),
      _atOnce(std::max(1, atOnce)),
      _longestWait(longestWait) {}

bool ShadowingCheck::_enter() {
  std::unique_lock lock(_mutex);
  // The condition is tested under the mutex and again after each wake, so two callers cannot take
  // the same place.
  if (!_freed.wait_for(lock, _longestWait, [this] { return _running < _atOnce; })) return false;
  ++_running;
  return true;
}

void ShadowingCheck::_leave() {
  {
    std::lock_guard lock(_mutex);
    --_running;
  }
  // One place came free, so one waiter is enough to wake.
  _freed.notify_one();
}

Json ShadowingCheck::check(const std::string& accountId, const std::string& wav) {
  if (wav.size() > kMaxBytes) throw tooLong();
  if (wav.empty()) throw ApiError(400, "BAD_AUDIO", "录音不是有效的 WAV 文件", "the body holds no recording");
  const ScratchWav file(fs::path(_scratchDir), wav);
  const std::optional<double> seconds = wavSeconds(file.path().string());
  if (!seconds) throw ApiError(400, "BAD_AUDIO", "录音不是有效的 WAV 文件", "the body is no PCM WAV file");
  if (*seconds > kMaxSeconds) throw tooLong();
  if (*seconds < kMinSeconds)
    throw ApiError(400, "RECORDING_TOO_SHORT", "录音太短，请重新录音", "the recording is shorter than 0.3 s");

  if (!_enter()) throw ApiError(503, "SERVICE_BUSY", "服务繁忙，请稍后再试", "every shadowing check place is taken");
  // Declared after _enter has succeeded, so each place taken is given back exactly once, also when
  // the charge below throws.
  struct Leave {
    ShadowingCheck* check;
    ~Leave() { check->_leave(); }
  } leave{this};

  // A recording of 6.0 s costs 1 point, one of 6.1 s costs 2 and one of 20 s costs 4.
  const int64_t cost = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(*seconds / 6.0)));
  // This stays outside the try: a charge that throws must not be followed by a refund.
  const int64_t balance = _ledger.apply(accountId, -cost, TransType::asr, "跟读检查");
  Transcript transcript;
  try {
    transcript = _recogniser.recognise(file.path().string(), RecognitionControl{});
  } catch (const std::exception& e) {
    std::cerr << "[Shadowing] a check failed: " << escapedForLog(e.what()) << std::endl;
    _ledger.apply(accountId, cost, TransType::asrRefund, "跟读检查失败退款");
    throw ApiError(500, "SHADOWING_FAILED", "跟读检查失败，点数已退回", "the recognition failed");
  }

  Json words = Json::array();
  std::string text;
  for (const Json& sentence : transcript.sentences) {
    if (!sentence.is_object()) continue;
    addWords(sentence, words);
    if (sentence.value("text", Json()).is_string()) {
      if (!text.empty()) text += ' ';
      text += sentence["text"].get<std::string>();
    }
  }
  Json out;
  out["text"] = text;
  out["words"] = std::move(words);
  out["durationMs"] = static_cast<int64_t>(std::llround(*seconds * 1000));
  out["cost"] = cost;
  out["balance"] = balance;
  return out;
}

}  // namespace sonavi::service
