/*
 * Schedules reviews by spaced repetition and records the ratings. A rating turns an interval in
 * days and an ease factor into new ones through pure rule functions, whose results the update
 * methods write back to a word or sentence along with the next review time. Words with interval 0
 * take a separate first-rating rule, while sentences use the general rule from the start.
 * ReviewLog wraps the sentence update: it keeps the old values, applies the rule, saves the
 * sentence and then stores a history entry holding both states.
 */
#include "services/review/review_algorithm.h"

#include <QDebug>
#include <cmath>

#include "services/storage/storage_service.h"

namespace sonavi {

namespace {

// Lets the same rule serve words and sentences, which are separate types.
struct Schedule {
  std::int64_t interval;
  double ease;
};

// The column of the rule for an item that has been rated before.
Schedule ratedRule(Schedule s, ReviewRating rating) {
  // From interval 10 and ease 2.5, before limits: again gives 1 and 2.3, hard 12 and 2.35, good 25
  // and 2.5, easy 32.5 rounded to 33 and 2.65. The interval uses the ease from before the rating.
  // Hard leaves 1 and 2 days unchanged, since 1.2 and 2.4 round back down.
  const double i = static_cast<double>(s.interval);
  switch (rating) {
    case ReviewRating::again:
      return {1, ReviewAlgorithm::clampEase(s.ease - 0.2)};
    case ReviewRating::hard:
      return {ReviewAlgorithm::clampInterval(i * 1.2), ReviewAlgorithm::clampEase(s.ease - 0.15)};
    case ReviewRating::good:
      return {ReviewAlgorithm::clampInterval(i * s.ease), s.ease};
    case ReviewRating::easy:
      return {ReviewAlgorithm::clampInterval(i * s.ease * 1.3), ReviewAlgorithm::clampEase(s.ease + 0.15)};
  }
  return s;
}

// The column of the word rule for a word that was never rated.
Schedule firstRatingRule(Schedule s, ReviewRating rating) {
  switch (rating) {
    case ReviewRating::again:
      return {1, ReviewAlgorithm::clampEase(s.ease - 0.2)};
    case ReviewRating::hard:
      return {1, ReviewAlgorithm::clampEase(s.ease - 0.15)};
    case ReviewRating::good:
      return {1, s.ease};
    case ReviewRating::easy:
      return {4, ReviewAlgorithm::clampEase(s.ease + 0.15)};
  }
  return s;
}

// Counts from the moment of rating, not from the earlier due time, so days overdue are not made
// up.
DateTime dueAfter(std::int64_t intervalDays) {
  return AppDateUtils::now().addMicros(intervalDays * ReviewAlgorithm::kDayMicros);
}

}  // namespace

std::int64_t ReviewAlgorithm::clampInterval(double days) {
  const double r = std::round(days);  // half away from zero
  // The negated comparison also catches NaN, for which every ordered comparison is false. Both
  // limits are applied before the cast because converting an out-of-range double to an integer is
  // undefined; infinity ends at kMaxInterval.
  if (!(r >= static_cast<double>(kMinInterval))) return kMinInterval;  // also not a number
  if (r > static_cast<double>(kMaxInterval)) return kMaxInterval;
  return static_cast<std::int64_t>(r);
}

double ReviewAlgorithm::clampEase(double ease) {
  if (!(ease >= kMinEase)) return kMinEase;  // also not a number
  if (ease > kMaxEase) return kMaxEase;
  return ease;
}

void ReviewAlgorithm::updateWordAfterReview(Word& word, ReviewRating rating) {
  const Schedule before{word.interval, word.easeFactor};
  // Interval 0 marks a word that was not rated yet. The first rating sets 1 or 4 days, so the next
  // one goes through ratedRule.
  const Schedule after = word.interval == 0 ? firstRatingRule(before, rating) : ratedRule(before, rating);
  word.interval = after.interval;
  word.easeFactor = after.ease;
  word.nextReview = dueAfter(after.interval);
}

void ReviewAlgorithm::updateSentenceAfterReview(Sentence& sentence, ReviewRating rating) {
  // At interval 0, hard, good and easy all multiply to 0, which clampInterval raises to
  // kMinInterval.
  const Schedule after = ratedRule({sentence.interval, sentence.easeFactor}, rating);
  sentence.interval = after.interval;
  sentence.easeFactor = after.ease;
  sentence.nextReview = dueAfter(after.interval);
}

// Null and deleted words are skipped, and the input order is kept. The clock is read once so that
// all words are compared with the same moment. The result shares the Word objects with the input,
// so changes to them show in both.
std::vector<std::shared_ptr<Word>> ReviewAlgorithm::getDueWords(const std::vector<std::shared_ptr<Word>>& words) {
  const DateTime now = AppDateUtils::now();
  std::vector<std::shared_ptr<Word>> due;
  for (const auto& w : words) {
    if (w && !w->isDeleted && w->nextReview.isBefore(now)) due.push_back(w);
  }
  return due;
}

std::shared_ptr<Word> ReviewAlgorithm::createNewWord(const QString& text, const QString& groupId) {
  auto w = std::make_shared<Word>();
  const DateTime now = AppDateUtils::now();
  w->word = text;
  w->groupId = groupId;
  w->meaning = std::nullopt;
  // Interval 0 sends the first rating to firstRatingRule, and a next review of now makes the word
  // due as soon as the clock moves on. The word is returned without being saved.
  w->interval = 0;
  w->easeFactor = 2.5;
  w->nextReview = now;
  w->updatedAt = AppDateUtils::stampNow();
  w->isDeleted = false;
  return w;
}

// Logs a failed store and returns normally, so a history problem does not interrupt the rating.
void ReviewLog::storeEntry(const std::shared_ptr<ReviewHistory>& entry) {
  try {
    StorageService::instance().addReviewHistory(entry);
  } catch (const std::exception& e) {
    qDebug().noquote() << "ReviewLog.storeEntry: " + QString::fromUtf8(e.what());
  }
}

// Any type other than "word" gets the sentence prefix. Item "abc" rated as a word at millisecond
// 1700000000000 becomes "wh_1700000000000_abc"; the same item rated twice within one millisecond
// would get the same id.
QString ReviewLog::entryId(const QString& itemType, const DateTime& reviewedAt, const QString& itemId) {
  const QString prefix = itemType == QLatin1String("word") ? QStringLiteral("wh_") : QStringLiteral("sh_");
  return prefix + QString::number(reviewedAt.millis()) + QLatin1Char('_') + itemId;
}

std::shared_ptr<ReviewHistory> ReviewLog::makeEntry(const QString& itemType, const QString& itemId,
                                                    ReviewRating rating, const DateTime& reviewedAt,
                                                    std::int64_t intervalBefore, std::int64_t intervalAfter,
                                                    double easeFactorBefore, double easeFactorAfter,
                                                    const QString& groupId) {
  auto h = std::make_shared<ReviewHistory>();
  h->id = entryId(itemType, reviewedAt, itemId);
  h->itemType = itemType;
  h->itemId = itemId;
  h->rating = reviewRatingName(rating);
  h->reviewedAt = reviewedAt;
  h->intervalBefore = intervalBefore;
  h->intervalAfter = intervalAfter;
  h->easeFactorBefore = easeFactorBefore;
  h->easeFactorAfter = easeFactorAfter;
  h->updatedAt = reviewedAt;
  h->isDeleted = false;
  h->groupId = groupId;
  return h;
}

std::shared_ptr<ReviewHistory> ReviewLog::recordSentenceRating(const std::shared_ptr<Sentence>& sentence,
                                                               ReviewRating rating) {
  // For "again" the sentence keeps its schedule and no history is written; callers must expect a
  // null result.
  if (!sentence || rating == ReviewRating::again) return nullptr;
  // Copied before the update overwrites them, since the history entry needs both states.
  const std::int64_t intervalBefore = sentence->interval;
  const double easeBefore = sentence->easeFactor;

  ReviewAlgorithm::updateSentenceAfterReview(*sentence, rating);
  const DateTime now = AppDateUtils::now();
  sentence->inReviewPool = true;
  sentence->updatedAt = AppDateUtils::changeTime(sentence->updatedAt);
  // Neither write is waited for by the screen: a failure is logged and the
  // in-memory record keeps its new values.
  try {
    sentence->save();
  } catch (const std::exception& e) {
    qDebug().noquote() << "ReviewLog.recordSentenceRating: " + QString::fromUtf8(e.what());
  }

  // Built from the values now in memory, so the entry is stored and returned even when saving the
  // sentence failed.
  auto entry = makeEntry(QStringLiteral("sentence"), sentence->id, rating, now, intervalBefore, sentence->interval,
                         easeBefore, sentence->easeFactor, sentence->groupId);
  storeEntry(entry);
  return entry;
}

}  // namespace sonavi
