/*
 * Moves words through their review schedule and fills in missing meanings. Both paths take the
 * record from storage, change that instance, stamp updatedAt, save it and then emit changed(), so
 * listeners that read again find the new state. A rating from the review screen goes through
 * updateWordReview() and is then written to the review log with the values before and after it.
 */
#include "providers/word_provider.h"

#include <QDebug>
#include <QPointer>
#include <nlohmann/json.hpp>

#include "services/cloud/ecdict_service.h"
#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"

namespace sonavi {

WordProvider::WordProvider(QObject* parent) : QObject(parent), _storage(StorageService::instance()) {}

void WordProvider::updateWordReview(const QString& text, ReviewRating rating) {
  auto word = _storage.getWord(text);
  if (!word) return;
  // Changes the record in place, so anyone sharing this instance sees the new schedule even before
  // save() runs.
  ReviewAlgorithm::updateWordAfterReview(*word, rating);
  word->updatedAt = AppDateUtils::changeTime(word->updatedAt);
  word->save();
  emit changed();
}

std::shared_ptr<ReviewHistory> WordProvider::recordWordRating(const std::shared_ptr<Word>& word,
                                                              ReviewRating rating) {
  if (!word || rating == ReviewRating::again) return nullptr;
  // Copied before the update, which overwrites both fields when `word` is the stored instance.
  const std::int64_t intervalBefore = word->interval;
  const double easeBefore = word->easeFactor;

  // The screen does not wait for the save; the rule is on the record once
  // the call returns, even when the write failed.
  try {
    updateWordReview(word->word, rating);
  } catch (const std::exception& e) {
    qDebug().noquote() << "WordProvider.recordWordRating: " + QString::fromUtf8(e.what());
  }

  // The after values are read from `word` itself, so they show the new schedule only because the
  // store hands out the same instance that the caller holds. The entry is logged even when the
  // save above failed.
  auto entry = ReviewLog::makeEntry(QStringLiteral("word"), word->word, rating, AppDateUtils::now(), intervalBefore,
                                    word->interval, easeBefore, word->easeFactor, word->groupId);
  ReviewLog::storeEntry(entry);
  return entry;
}

// ---- meanings (review screen) ----

bool WordProvider::hasMeaning(const std::optional<QString>& meaning) {
  if (!meaning || meaning->isEmpty()) return false;
  try {
    const auto json = nlohmann::ordered_json::parse(meaning->toStdString());
    // Valid JSON such as an array or a bare number stops here, before fromJson() sees it.
    if (!json.is_object()) return false;
    // The entry is discarded; what counts is whether reading it throws.
    EcdictEntry::fromJson(json);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

QCoro::Task<> WordProvider::ensureWordMeaning(QString text) {
  auto word = _storage.getWord(text);
  if (!word || hasMeaning(word->meaning)) co_return;
  // The provider may be destroyed while the query is pending. The check after the await must come
  // before any use of `this`.
  const QPointer<WordProvider> self(this);
  try {
    const std::optional<EcdictEntry> entry = co_await EcdictService::instance().queryWord(text);
    if (!entry || !self) co_return;
    // Stored as JSON text, the form hasMeaning() accepts, so the next call returns without asking
    // the dictionary.
    word->meaning = QString::fromStdString(entry->toJson().dump());
    word->updatedAt = AppDateUtils::changeTime(word->updatedAt);
    word->save();
    emit changed();
    // The pronunciation is only cached here; nobody waits for it.
    QCoro::connect(EcdictService::instance().getTtsAudio(entry->word), this, [](const std::optional<QString>&) {});
  } catch (const std::exception& e) {
    qDebug().noquote() << "WordProvider.ensureWordMeaning: " + QString::fromUtf8(e.what());
  }
}

// ---- end of meanings ----

std::vector<std::shared_ptr<Word>> WordProvider::allWords() const { return _storage.getAllWords(); }

// Loads all live words on each call and lets the review rule pick the due ones.
std::vector<std::shared_ptr<Word>> WordProvider::dueWords() const { return ReviewAlgorithm::getDueWords(allWords()); }

}  // namespace sonavi
