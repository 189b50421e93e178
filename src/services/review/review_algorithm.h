#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "models/record_adapters.h"

namespace sonavi {

// The spaced-repetition rules. Each operation changes the record in memory
// only; the caller saves it.
class ReviewAlgorithm {
 public:
  static constexpr std::int64_t kMinInterval = 1;
  static constexpr std::int64_t kMaxInterval = 36500;
  static constexpr double kMinEase = 1.3;
  static constexpr double kMaxEase = 4.0;
  static constexpr std::int64_t kDayMicros = 86400LL * 1000000;

  // Word rule: an interval of 0 marks a word that was never rated.
  static void updateWordAfterReview(Word& word, ReviewRating rating);
  // Sentence rule: the word rule's "already rated" column for every interval.
  static void updateSentenceAfterReview(Sentence& sentence, ReviewRating rating);
  // The words of the list that are not deleted and whose nextReview lies
  // strictly before now, in input order.
  static std::vector<std::shared_ptr<Word>> getDueWords(const std::vector<std::shared_ptr<Word>>& words);
  // A new, unsaved word that is due at once.
  static std::shared_ptr<Word> createNewWord(const QString& word, const QString& groupId);

  // Rounds half away from zero and limits the result to 1..36500.
  static std::int64_t clampInterval(double days);
  // Limits an ease factor to 1.3..4.0 (a value that is not a number gives 1.3).
  static double clampEase(double ease);
};

// The review log: one ReviewHistory record per recorded rating.
class ReviewLog {
 public:
  // "wh_<ms>_<word>" for a word, "sh_<ms>_<sentence id>" for a sentence.
  static QString entryId(const QString& itemType, const DateTime& reviewedAt, const QString& itemId);

  // A log record of a rating given at reviewedAt (not stored).
  static std::shared_ptr<ReviewHistory> makeEntry(const QString& itemType, const QString& itemId,
                                                  ReviewRating rating, const DateTime& reviewedAt,
                                                  std::int64_t intervalBefore, std::int64_t intervalAfter,
                                                  double easeFactorBefore, double easeFactorAfter,
                                                  const QString& groupId);

  // Stores a log record; a failed write is logged, not passed on (callers
  // do not wait for the log).
  static void storeEntry(const std::shared_ptr<ReviewHistory>& entry);

  // Records a rating of a sentence: applies the sentence rule, puts the
  // sentence (back) into the review pool, saves it and logs the rating.
  // `again` changes nothing and logs nothing; then the result is empty.
  // The record must be stored in the sentences box.
  static std::shared_ptr<ReviewHistory> recordSentenceRating(const std::shared_ptr<Sentence>& sentence,
                                                            ReviewRating rating);
};

}  // namespace sonavi
