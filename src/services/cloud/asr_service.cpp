/*
 * Starts a recognition task for an uploaded audio object, polls the service until it answers with
 * the result, and turns that answer into Sentence objects for the caller. triggerAndPoll obtains
 * the task id and hands over to pollAsrResult, which sleeps, asks, and then either returns the
 * parsed sentences or goes round again. A 501 answer means the task is still running, and its text
 * is the source of the progress reports. Sentences and translations come as two parallel lists,
 * paired by index.
 */
#include "services/cloud/asr_service.h"

#include <QDebug>
#include <QRegularExpression>
#include <optional>
#include <qcoro/qcorotimer.h>

#include "services/cloud/api_client.h"
#include "services/storage/storage_service.h"
#include "utils/app_exception.h"
#include "utils/json_fields.h"
#include "utils/json_text.h"

namespace sonavi {

namespace {

const QString kLoginRequired = QStringLiteral("请登录后使用此功能");

bool loggedIn() { return StorageService::instance().getSettings()->isLoggedIn(); }

QString dump(const nlohmann::ordered_json& v) { return QString::fromStdString(v.dump()); }

// A non-negative hash of the English text (FNV-1a over its UTF-8 bytes).
std::uint32_t textHash(const QString& text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text.toUtf8()) {
    // Through unsigned char because plain char may be signed: a UTF-8 byte of 0x80 or more would
    // otherwise be sign-extended and flip the upper 24 bits of the hash too.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// A missing or null time counts as 0; a value of another type is reported through typeError and
// not read as 0.
double timeField(const nlohmann::ordered_json& item, const char* key) {
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return 0;
  if (!it->is_number()) json_fields::typeError(*it, "num?", key);
  return it->get<double>();
}

// Returns a reference into data, so data must outlive its use. A missing or null list gives the
// static empty array, which outlives the call where a local one would not.
const nlohmann::ordered_json& listField(const nlohmann::ordered_json& data, const char* key) {
  static const nlohmann::ordered_json empty = nlohmann::ordered_json::array();
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return empty;
  if (!it->is_array()) json_fields::typeError(*it, "List?", key);
  return *it;
}

}  // namespace

AsrService::AsrService(std::chrono::milliseconds pollInterval) : _pollInterval(pollInterval) {}

// A failed trigger request goes straight to the caller; only the polls that follow are repeated.
QCoro::Task<AsrResult> AsrService::triggerAndPoll(QString objectKey, QString audioFileId, AttemptCallback onAttempt,
                                                  ContinueCallback askContinue) {
  if (!loggedIn()) throw AppException(kLoginRequired);
  qDebug().noquote() << "AsrService.triggerAndPoll: objectKey=" + objectKey;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["objectKey"] = objectKey.toStdString();
  const HttpResponse response = co_await ApiClient::instance().post(QStringLiteral("/api/asr-trigger"), body);
  qDebug().noquote() << "AsrService.triggerAndPoll: response=" + dump(response.data);
  QString taskId;
  if (response.data.is_object() && response.data.contains("taskId") && response.data["taskId"].is_string()) {
    taskId = QString::fromStdString(response.data["taskId"].get<std::string>());
  }
  // A missing, non-text or empty id all end here, before any poll is sent.
  if (taskId.isEmpty()) throw AppException(QStringLiteral("触发 ASR 任务失败：未获取到任务 ID"));
  qDebug().noquote() << "AsrService.triggerAndPoll: taskId=" + taskId;
  co_return co_await pollAsrResult(taskId, audioFileId, std::move(onAttempt), std::move(askContinue));
}

// The patterns are not anchored, so the phrase may stand inside a longer message. Wording that
// matches neither pattern costs only the progress report, not the poll.
std::optional<AsrProgress> AsrService::progressOf(const nlohmann::ordered_json& body) {
  if (!body.is_object() || !body.contains("message") || !body["message"].is_string()) return std::nullopt;
  const QString message = QString::fromStdString(body["message"].get<std::string>());
  static const QRegularExpression running(QStringLiteral("running: (\\d+) s of (\\d+) s recognised"));
  static const QRegularExpression waiting(QStringLiteral("waiting for a recogniser \\((\\d+) waiting before it\\)"));
  AsrProgress progress;
  if (const auto found = running.match(message); found.hasMatch()) {
    progress.recognisedSeconds = found.captured(1).toInt();
    progress.audioSeconds = found.captured(2).toInt();
    // A total of 0 would be useless for a share of the whole. toInt() also gives 0 for a number
    // too large for an int, so that case ends here as well.
    if (progress.audioSeconds <= 0) return std::nullopt;
    return progress;
  }
  if (const auto found = waiting.match(message); found.hasMatch()) {
    progress.waitingBefore = found.captured(1).toInt();
    return progress;
  }
  return std::nullopt;
}

QCoro::Task<AsrResult> AsrService::pollAsrResult(QString taskId, QString audioFileId, AttemptCallback onAttempt,
                                                 ContinueCallback askContinue) {
  // Checked here too, since this method can be called directly with a task id that is already
  // known.
  if (!loggedIn()) throw AppException(kLoginRequired);
  int attempt = 0;
  const QUrlQuery query = makeQuery(QStringLiteral("taskId"), taskId);
  while (true) {
    // The wait comes before the request, so even the first query is one interval late. With the
    // default 3 s, a series of 20 attempts takes at least 60 s before askContinue is reached.
    co_await QCoro::sleepFor(_pollInterval);
    ++attempt;
    if (onAttempt) onAttempt(attempt, kMaxAttempts);
    qDebug().noquote() << QStringLiteral("AsrService.pollAsrResult: attempt %1/%2").arg(attempt).arg(kMaxAttempts);
    std::exception_ptr failure;
    try {
      const HttpResponse response = co_await ApiClient::instance().get(QStringLiteral("/api/asr-query"), query);
      qDebug().noquote() << "AsrService.pollAsrResult: response=" + dump(response.data);
      // Parsing happens inside the try, so a std::exception thrown for a malformed answer leads to
      // another poll in the same way as a failed request.
      co_return _parseResponse(response.data, audioFileId);
    } catch (const HttpError& e) {
      qDebug().noquote() << "AsrService.pollAsrResult: " + QString::fromLatin1(HttpError::kTypeName) +
                                " statusCode=" +
                                (e.statusCode() ? QString::number(*e.statusCode()) : QStringLiteral("null"));
      // Any HttpError other than 501 ends the polling at once. One without a status code does so
      // too, because an empty optional compares unequal to 501.
      if (e.statusCode() != 501) throw;
      if (_onProgress) {
        if (const auto progress = progressOf(e.body())) _onProgress(*progress);
      }
    } catch (const std::exception& e) {
      // On attempt 20 the exception goes to the caller, so the question below is reached only when
      // the last answer of a series was a 501.
      if (attempt >= kMaxAttempts) throw;
      qDebug().noquote() << "AsrService.pollAsrResult: network error, retrying: " + QString::fromUtf8(e.what());
    }
    // This stands after the handlers because C++ does not allow co_await inside a catch block.
    // Without an askContinue callback the first full series ends in the time-out error.
    if (attempt >= kMaxAttempts) {
      const bool keepWaiting = askContinue ? co_await askContinue() : false;
      if (!keepWaiting) throw AppException(QStringLiteral("ASR 识别超时，请稍后重试"));
      // A new series begins, and onAttempt counts from 1 again.
      attempt = 0;
    }
  }
}

namespace {

// The sentence's words with their times as they are stored ([{"text", "startTime", "endTime"}]),
// or nothing when the answer has none or they are not well formed: an older service sends none,
// and the sentence is fine without them.
std::optional<QString> wordTimesOf(const nlohmann::ordered_json& item) {
  const auto it = item.find("words");
  if (it == item.end() || !it->is_array() || it->empty()) return std::nullopt;
  nlohmann::ordered_json words = nlohmann::ordered_json::array();
  for (const auto& w : *it) {
    // One malformed word drops the whole list, so a sentence has times for all the words sent or
    // for none.
    if (!w.is_object()) return std::nullopt;
    const auto text = w.find("text");
    const auto start = w.find("startTime");
    const auto end = w.find("endTime");
    if (text == w.end() || !text->is_string() || start == w.end() || !start->is_number() || end == w.end() ||
        !end->is_number())
      return std::nullopt;
    // Only these three fields are copied; anything else the service sends with a word is not
    // stored.
    nlohmann::ordered_json word;
    word["text"] = *text;
    word["startTime"] = *start;
    word["endTime"] = *end;
    words.push_back(std::move(word));
  }
  return QString::fromStdString(words.dump());
}

}  // namespace

// Builds new sentences with a fresh review state. The answer must be an object, but either list
// may be missing: without sentences the result is empty, without translations the Chinese text is.
AsrResult AsrService::_parseResponse(const nlohmann::ordered_json& data, const QString& audioFileId) const {
  qDebug().noquote() << "AsrService._parseResponse: data=" + dump(data);
  json_fields::object(data, "ASR result");
  const auto& sentences = listField(data, "sentences");
  const auto& translations = listField(data, "translations");
  qDebug().noquote() << QStringLiteral("AsrService: sentencesData.length=%1, translationsData.length=%2")
                            .arg(sentences.size())
                            .arg(translations.size());
  AsrResult result;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const auto& item = json_fields::object(sentences[i], "sentence");
    const QString text = json_fields::optText(item, "text").value_or(QString());
    if (text.isEmpty()) continue;  // later items keep their own index
    auto s = std::make_shared<Sentence>();
    // The index keeps ids apart when two sentences of one answer have the same text and the same
    // millisecond. Letters, digits and '_' alone also make it a plain id that SentenceRecordings
    // accepts as a file name.
    s->id = QStringLiteral("s_%1_%2_%3").arg(AppDateUtils::now().millis()).arg(i).arg(textHash(text));
    s->audioFileId = audioFileId;
    s->startTime = timeField(item, "startTime");
    s->endTime = timeField(item, "endTime");
    s->englishText = text;
    s->wordTimes = wordTimesOf(item);
    // Paired by the index in the service's list, not by the number of sentences kept. With
    // sentences "A", "", "C" and translations "a", "b", "c", the second is skipped and "C" still
    // has i = 2 and gets "c". A short list or a null entry gives an empty text.
    s->chineseText = i < translations.size() && !translations[i].is_null() ? jsonAsText(translations[i]) : QString();
    // The starting review state: outside the pool, interval 1, ease 2.5 and no next review set.
    s->inReviewPool = false;
    s->interval = 1;
    s->easeFactor = 2.5;
    s->nextReview.reset();
    s->groupId = QStringLiteral("default");
    s->updatedAt = AppDateUtils::stampNow();
    s->isDeleted = false;
    result.sentences.push_back(std::move(s));
  }
  qDebug().noquote() << QStringLiteral("AsrService: parsed %1 sentences").arg(result.sentences.size());
  return result;
}

}  // namespace sonavi
