#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/sentence.h"

namespace sonavi {

struct AsrResult {
  std::vector<std::shared_ptr<Sentence>> sentences;  // in the service's order
};

// Cloud speech recognition of an uploaded audio object: start the task, then
// poll for its result. Each screen that needs it makes its own.
class AsrService {
 public:
  using AttemptCallback = std::function<void(int attempt, int maxAttempts)>;
  // Asked after every series of unanswered polls; true keeps waiting.
  using ContinueCallback = std::function<QCoro::Task<bool>()>;

  static constexpr int kMaxAttempts = 20;

  explicit AsrService(std::chrono::milliseconds pollInterval = std::chrono::seconds(3));

  QCoro::Task<AsrResult> triggerAndPoll(QString objectKey, QString audioFileId, AttemptCallback onAttempt,
                                        ContinueCallback askContinue);
  QCoro::Task<AsrResult> pollAsrResult(QString taskId, QString audioFileId, AttemptCallback onAttempt,
                                       ContinueCallback askContinue);
  AsrResult _parseResponse(const nlohmann::ordered_json& data, const QString& audioFileId) const;

 private:
  std::chrono::milliseconds _pollInterval;
};

}  // namespace sonavi
