#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <vector>

namespace sonavi {

// A word the service heard in a recording, with its times in milliseconds
// from the recording's start.
struct HeardWord {
  QString text;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  bool operator==(const HeardWord&) const = default;
};

struct ShadowingAnswer {
  std::vector<HeardWord> words;  // in the order they were said
  std::int64_t durationMs = 0;   // the recording's length
  std::int64_t cost = 0;         // points taken for the check
  std::int64_t balance = 0;      // the balance after it
};

// The shadowing check: the learner's recording of a sentence (a WAV file)
// goes to the service, which recognises it and answers the words it heard.
// It costs points as recognition does. Each screen that needs it makes its own.
class ShadowingService {
 public:
  // The service takes at most this much of a recording (20 s of 48 kHz samples).
  static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

  // Fails with "请登录后使用此功能" without a login, with a Chinese text
  // when the file cannot be read or is too long, and with the service's
  // errors (friendlyError gives their texts).
  QCoro::Task<ShadowingAnswer> check(QString wavPath);

  static ShadowingAnswer parseAnswer(const nlohmann::ordered_json& data);
};

}  // namespace sonavi
