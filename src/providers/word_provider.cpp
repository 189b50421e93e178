#include "providers/word_provider.h"

#include <QDebug>

#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"

namespace sonavi {

WordProvider::WordProvider(QObject* parent) : QObject(parent), _storage(StorageService::instance()) {}

void WordProvider::updateWordReview(const QString& text, ReviewRating rating) {
  auto word = _storage.getWord(text);
  if (!word) return;
  ReviewAlgorithm::updateWordAfterReview(*word, rating);
  word->updatedAt = AppDateUtils::now();
  word->save();
  emit changed();
}

std::shared_ptr<ReviewHistory> WordProvider::recordWordRating(const std::shared_ptr<Word>& word,
                                                              ReviewRating rating) {
  if (!word || rating == ReviewRating::again) return nullptr;
  const std::int64_t intervalBefore = word->interval;
  const double easeBefore = word->easeFactor;

  // The screen does not wait for the save; the rule is on the record once
  // the call returns, even when the write failed.
  try {
    updateWordReview(word->word, rating);
  } catch (const std::exception& e) {
    qDebug().noquote() << "WordProvider.recordWordRating: " + QString::fromUtf8(e.what());
  }

  auto entry = ReviewLog::makeEntry(QStringLiteral("word"), word->word, rating, AppDateUtils::now(), intervalBefore,
                                    word->interval, easeBefore, word->easeFactor, word->groupId);
  ReviewLog::storeEntry(entry);
  return entry;
}

std::vector<std::shared_ptr<Word>> WordProvider::allWords() const { return _storage.getAllWords(); }

std::vector<std::shared_ptr<Word>> WordProvider::dueWords() const { return ReviewAlgorithm::getDueWords(allWords()); }

}  // namespace sonavi
