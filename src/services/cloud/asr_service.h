#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/sentence.h"

namespace sonavi {

struct AsrResult {
  std::vector<std::shared_ptr<Sentence>> sentences;  // in the service's order
};

// How far the service is with a task, as its answers while the task runs say.
struct AsrProgress {
  std::optional<int> waitingBefore;  // the task waits for a recogniser behind this many
  int recognisedSeconds = 0;         // else: this much of the audio is recognised
  int audioSeconds = 0;              // of this much
  bool operator==(const AsrProgress&) const = default;
};

// Cloud speech recognition of an uploaded audio object: start the task, then
// poll for its result. Each screen that needs it makes its own.
class AsrService {
 public:
  using AttemptCallback = std::function<void(int attempt, int maxAttempts)>;
  // Asked after every series of unanswered polls; true keeps waiting.
  using ContinueCallback = std::function<QCoro::Task<bool>()>;
  // Told after each answer that says how far the task is.
  using ProgressCallback = std::function<void(const AsrProgress&)>;

  static constexpr int kMaxAttempts = 20;

  explicit AsrService(std::chrono::milliseconds pollInterval = std::chrono::seconds(3));

  QCoro::Task<AsrResult> triggerAndPoll(QString objectKey, QString audioFileId, AttemptCallback onAttempt,
                                        ContinueCallback askContinue);
  QCoro::Task<AsrResult> pollAsrResult(QString taskId, QString audioFileId, AttemptCallback onAttempt,
                                       ContinueCallback askContinue);
  AsrResult _parseResponse(const nlohmann::ordered_json& data, const QString& audioFileId) const;
  void setProgressCallback(ProgressCallback onProgress) { _onProgress = std::move(onProgress); }
  // The progress a "still running" answer tells, in its developer text ("the task is running: 30 s
  // of 35 s recognised", "the task is waiting for a recogniser (2 waiting before it)"); nothing
  // when it tells none.
  static std::optional<AsrProgress> progressOf(const nlohmann::ordered_json& body);

 private:
  std::chrono::milliseconds _pollInterval;
  ProgressCallback _onProgress;
};

}  // namespace sonavi
