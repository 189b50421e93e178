/*
 * Reads a WAV recording into memory, posts it to the service and turns the JSON answer into typed
 * fields. Login, readability and size are checked before the request goes out, so a refused
 * recording never reaches the service.
 */
#include "services/cloud/shadowing_service.h"

#include <QDebug>
#include <QFile>

#include "services/cloud/api_client.h"
#include "services/storage/storage_service.h"
#include "utils/app_exception.h"
#include "utils/json_fields.h"

namespace sonavi {

QCoro::Task<ShadowingAnswer> ShadowingService::check(QString wavPath) {
  if (!StorageService::instance().getSettings()->isLoggedIn()) throw AppException(QStringLiteral("请登录后使用此功能"));
  QFile file(wavPath);
  if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("无法读取录音，请重新录音"));
  if (file.size() > kMaxBytes) throw AppException(QStringLiteral("录音过长，跟读检查最多 20 秒"));
  // Asks for at most 2097153 bytes, one over the 2 MiB limit, so memory stays bounded even if the
  // file grows after the size check.
  const QByteArray bytes = file.read(kMaxBytes + 1);
  file.close();
  const HttpResponse response =
      co_await ApiClient::instance().postBytes(QStringLiteral("/api/shadowing-check"), bytes, "audio/wav");
  co_return parseAnswer(response.data);
}

// Absent numbers become 0, and a missing or non-array "words" gives an empty list. Words that are
// blank after trimming are dropped; the others keep the service's order.
ShadowingAnswer ShadowingService::parseAnswer(const nlohmann::ordered_json& data) {
  namespace f = json_fields;
  const auto& body = f::object(data, "the shadowing check's answer");
  ShadowingAnswer answer;
  answer.durationMs = f::optInteger(body, "durationMs").value_or(0);
  answer.cost = f::optInteger(body, "cost").value_or(0);
  answer.balance = f::optInteger(body, "balance").value_or(0);
  if (const auto words = body.find("words"); words != body.end() && words->is_array()) {
    for (const auto& item : *words) {
      const auto& word = f::object(item, "a heard word");
      HeardWord heard{f::text(word, "text"), f::optInteger(word, "startTime").value_or(0),
                      f::optInteger(word, "endTime").value_or(0)};
      if (!heard.text.trimmed().isEmpty()) answer.words.push_back(std::move(heard));
    }
  }
  qDebug().noquote() << QStringLiteral("ShadowingService: heard %1 words in %2 ms")
                            .arg(answer.words.size())
                            .arg(answer.durationMs);
  return answer;
}

}  // namespace sonavi
