// The statistics queries of StorageService. Every figure is computed from the
// records in the boxes; each query visits every record it needs once, so the
// cost grows linearly with the library. Folder and file figures are derived
// together from one pass over files, sentences and the review log and reused
// until one of those boxes changes.
#include <QDate>
#include <QHash>
#include <algorithm>
#include <limits>

#include "services/review_algorithm.h"
#include "services/storage_service.h"
#include "store/box.h"

namespace sonavi {

namespace {

constexpr std::int64_t kDayMicros = 86400LL * 1000000;
constexpr qint64 kUnixEpochJulianDay = 2440588;  // 1970-01-01

// The record behind a box value, when it is of type T.
template <typename T>
const T* peek(const Value& v) {
  // Gives null for a value that is no object, for a null object and for a record of another type.
  // The type id test is what makes the static_cast below valid. The pointer is borrowed from the
  // value and must not outlive it.
  if (!v.isObject()) return nullptr;
  const StoredObject* o = v.toObject().get();
  if (!o || o->typeId() != T::kTypeId) return nullptr;
  return static_cast<const T*>(o);
}

// Calls fn for the records of type T and passes over everything else without an error.
template <typename T, typename Fn>
void visit(const Box& box, Fn&& fn) {
  box.forEach([&](const BoxKey&, const Value& v) {
    if (const T* r = peek<T>(v)) fn(*r);
  });
}

bool inGroup(const QString& recordGroup, const std::optional<QString>& groupId) {
  return !groupId || recordGroup == *groupId;
}

// C++ division rounds toward zero, which would put instants just before 1970 on the wrong day.
// floorDiv(-1, kDayMicros) is -1, where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Local calendar days as Julian day numbers. The start of each local day is
// asked from the OS time zone once per day and kept, so that turning many
// instants into local dates costs a few comparisons each.
class LocalDays {
 public:
  // The offset in force now, in microseconds. It is only a starting point: dates under another
  // offset, such as the other half of a daylight saving year, are corrected in dayOf().
  LocalDays() : _offsetGuess(static_cast<std::int64_t>(AppDateUtils::localNow().toQDateTime().offsetFromUtc()) * 1000000) {}

  // The local midnight that starts day jd, as AppDateUtils builds it.
  std::int64_t start(qint64 jd) {
    // The queries below create their own LocalDays, so kept day starts live for one query and a
    // changed time zone shows in the next.
    auto it = _starts.constFind(jd);
    if (it != _starts.constEnd()) return *it;
    const QDate d = QDate::fromJulianDay(jd);
    const std::int64_t s = DateTime::local(d.year(), d.month(), d.day()).micros;
    _starts.insert(jd, s);
    return s;
  }

  DateTime date(qint64 jd) { return DateTime::fromMicros(start(jd), false); }

  // The local calendar day of an instant.
  qint64 dayOf(std::int64_t micros) {
    // An instant on the same day as the previous one is answered without any lookup.
    if (_hasLast && micros >= _lastStart && micros < _lastEnd) return _lastDay;
    // Shifts the instant to local time before dividing. At UTC+8, 16:00 UTC on 1970-01-01 becomes
    // exactly 24 hours, so the quotient is 1 and the day is 2440589, January 2.
    qint64 jd = floorDiv(micros + _offsetGuess, kDayMicros) + kUnixEpochJulianDay;
    // The guess can miss by a day near midnight when the offset differed then. Each round compares
    // with the real start and end of the day and moves one day toward the instant; the limit makes
    // sure the loop ends.
    for (int step = 0; step < 4; ++step) {
      const std::int64_t s = start(jd);
      if (micros < s) {
        --jd;
        continue;
      }
      const std::int64_t e = start(jd + 1);
      if (micros >= e) {
        ++jd;
        continue;
      }
      _hasLast = true;
      _lastDay = jd;
      _lastStart = s;
      _lastEnd = e;
      return jd;
    }
    // A zone whose days do not line up with the guess: ask the OS directly.
    return AppDateUtils::toLocalDate(DateTime::fromMicros(micros)).toQDateTime().date().toJulianDay();
  }

  qint64 today() { return dayOf(AppDateUtils::now().micros); }

  // The day of a date value, taken by its year, month and day as they are.
  static qint64 dayOfDate(const DateTime& date) {
    // Uses the calendar fields and not the instant, so the result does not depend on the time
    // zone.
    return QDate(date.year(), date.month(), date.day()).toJulianDay();
  }

 private:
  std::int64_t _offsetGuess;
  QHash<qint64, std::int64_t> _starts;
  bool _hasLast = false;
  qint64 _lastDay = 0;
  std::int64_t _lastStart = 0;
  std::int64_t _lastEnd = 0;
};

// Which memory state an item belongs to; -1 for none.
int wordState(std::int64_t interval) {
  // Interval 21 is still state 2 and 22 is state 3. A negative interval matches nothing and is
  // counted in no state.
  if (interval == 0) return 0;
  if (interval == 1) return 1;
  if (interval >= 2 && interval <= 21) return 2;
  if (interval >= 22) return 3;
  return -1;
}

// Pool membership, not the interval, decides state 0 here. A pooled sentence with interval 0 gets
// -1, whereas a word with interval 0 is state 0.
int sentenceState(bool inReviewPool, std::int64_t interval) {
  if (!inReviewPool) return 0;
  if (interval == 1) return 1;
  if (interval >= 2 && interval <= 21) return 2;
  if (interval >= 22) return 3;
  return -1;
}

void addToState(StorageService::MemoryStateDistribution& d, int state) {
  // State -1 ends in the default branch, so the four counts can add up to less than the number of
  // items.
  switch (state) {
    case 0: ++d.newCount; break;
    case 1: ++d.learning; break;
    case 2: ++d.young; break;
    case 3: ++d.mature; break;
    default: break;
  }
}

// Folder and file figures of the whole library, valid for one state of the
// three boxes they come from.
struct LibraryFigures {
  // pooled counts a subset of sentences, and pooledMature a subset of pooled. The two review
  // totals differ in the same way: reviewsOfPooled leaves out reviews of sentences outside the
  // pool.
  struct File {
    std::int64_t sentences = 0;
    std::int64_t pooled = 0;
    std::int64_t pooledMature = 0;
    std::int64_t reviewsOfPooled = 0;
    std::int64_t reviewsOfAll = 0;
  };
  std::uint64_t audioFilesStamp = 0;
  std::uint64_t sentencesStamp = 0;
  std::uint64_t reviewHistoryStamp = 0;
  QHash<QString, File> byFile;                                 // by audio file id
  QHash<QString, StorageService::FolderStats> byFolder;        // by folder id
};

// Returns a reference to a function static that the next rebuild overwrites. Both callers copy
// what they need in the same statement; don't keep the reference across another call.
const LibraryFigures& libraryFigures(const StorageService& s) {
  static LibraryFigures cache;
  // The stamps are read before the records. A change made during the passes then leaves the cache
  // with an older stamp, and the next call rebuilds it.
  const std::uint64_t filesStamp = s.audioFiles().changeStamp();
  const std::uint64_t sentencesStamp = s.sentences().changeStamp();
  const std::uint64_t logStamp = s.reviewHistory().changeStamp();
  // A fresh cache has all stamps at 0, so the test for a nonzero file stamp keeps it from passing
  // as filled. While that stamp is 0, each call computes the figures anew.
  if (cache.audioFilesStamp == filesStamp && cache.sentencesStamp == sentencesStamp &&
      cache.reviewHistoryStamp == logStamp && filesStamp != 0) {
    return cache;
  }

  // The passes depend on each other: reviews are counted per sentence, sentences are summed per
  // file, and files are summed per folder. Changing their order would add up figures that are not
  // there yet.
  LibraryFigures f;
  f.audioFilesStamp = filesStamp;
  f.sentencesStamp = sentencesStamp;
  f.reviewHistoryStamp = logStamp;

  // Sentence id -> its number of sentence reviews.
  QHash<QString, std::int64_t> reviews;
  reviews.reserve(static_cast<qsizetype>(s.sentences().length()));
  visit<ReviewHistory>(s.reviewHistory(), [&](const ReviewHistory& h) {
    if (!h.isDeleted && h.itemType == QLatin1String("sentence")) ++reviews[h.itemId];
  });

  // Reviews reach the totals only through a sentence that is not deleted, so log entries of
  // deleted or unknown sentences count nowhere.
  visit<Sentence>(s.sentences(), [&](const Sentence& sentence) {
    if (sentence.isDeleted) return;
    LibraryFigures::File& file = f.byFile[sentence.audioFileId];
    const std::int64_t n = reviews.value(sentence.id, 0);
    ++file.sentences;
    file.reviewsOfAll += n;
    if (sentence.inReviewPool) {
      ++file.pooled;
      file.reviewsOfPooled += n;
      // The same limit as state 3 in sentenceState(); change them together.
      if (sentence.interval >= 22) ++file.pooledMature;
    }
  });

  visit<AudioFile>(s.audioFiles(), [&](const AudioFile& file) {
    if (file.isDeleted) return;
    StorageService::FolderStats& folder = f.byFolder[file.folderId];
    ++folder.audioCount;
    auto it = f.byFile.constFind(file.id);
    // A file without live sentences has already raised audioCount and has nothing more to add.
    if (it == f.byFile.constEnd()) return;
    folder.totalSentences += it->sentences;
    folder.reviewedSentences += it->pooled;
    folder.reviewCount += it->reviewsOfAll;
  });

  // Replaced only once all passes are done, so an exception on the way leaves the earlier figures
  // with their own matching stamps.
  cache = std::move(f);
  return cache;
}

}  // namespace

std::int64_t StorageService::getReviewCountByDate(const DateTime& date, const std::optional<QString>& groupId) const {
  LocalDays days;
  const qint64 day = LocalDays::dayOfDate(date);
  // The span includes its start and excludes its end: a review at exactly midnight belongs to the
  // day that begins then, and to no other.
  const std::int64_t from = days.start(day);
  const std::int64_t to = days.start(day + 1);
  std::int64_t count = 0;
  visit<ReviewHistory>(reviewHistory(), [&](const ReviewHistory& h) {
    if (h.isDeleted || !inGroup(h.groupId, groupId)) return;
    if (h.reviewedAt.micros >= from && h.reviewedAt.micros < to) ++count;
  });
  return count;
}

std::int64_t StorageService::getTodayReviewCount(const std::optional<QString>& groupId) const {
  return getReviewCountByDate(AppDateUtils::todayLocal(), groupId);
}

// Marks each day that has a review, counted backwards from today, then walks from the newest
// marked day until the first gap. Several reviews on one day set the same mark and count once.
std::int64_t StorageService::getStreak(const std::optional<QString>& groupId) const {
  LocalDays days;
  const qint64 today = days.today();
  const std::int64_t endOfToday = days.start(today + 1);
  // A streak can be no longer than the number of log records, so only that
  // many days back from today matter.
  const std::size_t limit = reviewHistory().length() + 2;
  std::vector<char> reviewed;  // index: days before today
  visit<ReviewHistory>(reviewHistory(), [&](const ReviewHistory& h) {
    if (h.isDeleted || !inGroup(h.groupId, groupId) || h.reviewedAt.micros >= endOfToday) return;
    const qint64 back = today - days.dayOf(h.reviewedAt.micros);
    if (back < 0 || static_cast<std::size_t>(back) >= limit) return;
    // Grows only as far as the oldest day met so far; has() treats days beyond the end as not
    // reviewed.
    if (static_cast<std::size_t>(back) >= reviewed.size()) reviewed.resize(static_cast<std::size_t>(back) + 1, 0);
    reviewed[static_cast<std::size_t>(back)] = 1;
  });
  auto has = [&](std::size_t back) { return back < reviewed.size() && reviewed[back]; };
  // A day without reviews yet does not break the streak. Reviews on each of the three days before
  // today give 3 even if today has none; with neither today nor yesterday reviewed the result is
  // 0.
  std::size_t day = has(0) ? 0 : 1;
  std::int64_t streak = 0;
  while (has(day)) {
    ++streak;
    ++day;
  }
  return streak;
}

std::int64_t StorageService::getDueCount(const std::optional<QString>& groupId) const {
  const DateTime now = AppDateUtils::now();
  std::int64_t count = 0;
  visit<Word>(words(), [&](const Word& w) {
    if (!w.isDeleted && inGroup(w.groupId, groupId) && w.nextReview.isBefore(now)) ++count;
  });
  visit<Sentence>(sentences(), [&](const Sentence& s) {
    if (s.isDeleted || !inGroup(s.groupId, groupId)) return;
    // A pooled sentence without a date is due at once. One with a past date counts whether or not
    // it is pooled, unlike in getReviewPrediction, which asks for both pool and date.
    if ((s.inReviewPool && !s.nextReview) || (s.nextReview && s.nextReview->isBefore(now))) ++count;
  });
  return count;
}

StorageService::MemoryStateDistribution StorageService::getMemoryStateDistribution(
    const QString& itemType, const std::optional<QString>& groupId) const {
  MemoryStateDistribution d;
  // Any other itemType is counted as sentences.
  if (itemType == QLatin1String("word")) {
    visit<Word>(words(), [&](const Word& w) {
      if (!w.isDeleted && inGroup(w.groupId, groupId)) addToState(d, wordState(w.interval));
    });
  } else {
    visit<Sentence>(sentences(), [&](const Sentence& s) {
      if (!s.isDeleted && inGroup(s.groupId, groupId)) addToState(d, sentenceState(s.inReviewPool, s.interval));
    });
  }
  return d;
}

StorageService::DateCounts StorageService::getReviewPrediction(const std::optional<QString>& groupId) const {
  constexpr int kDays = 7;
  LocalDays days;
  const qint64 today = days.today();
  const std::int64_t from = days.start(today);
  const std::int64_t to = days.start(today + kDays);
  std::vector<std::int64_t> counts(kDays, 0);
  auto add = [&](const DateTime& due) {
    // Drops the backlog from before today's midnight and whatever lies past the seventh day,
    // before the costlier day lookup. An item due earlier today still counts under today.
    if (due.micros < from || due.micros >= to) return;
    const qint64 i = days.dayOf(due.micros) - today;
    // Keeps the index inside counts whatever day dayOf() returns.
    if (i >= 0 && i < kDays) ++counts[static_cast<std::size_t>(i)];
  };
  visit<Word>(words(), [&](const Word& w) {
    if (!w.isDeleted && inGroup(w.groupId, groupId)) add(w.nextReview);
  });
  visit<Sentence>(sentences(), [&](const Sentence& s) {
    if (!s.isDeleted && s.inReviewPool && s.nextReview && inGroup(s.groupId, groupId)) add(*s.nextReview);
  });
  DateCounts out;
  out.reserve(kDays);
  for (int i = 0; i < kDays; ++i) out.push_back({days.date(today + i), counts[static_cast<std::size_t>(i)]});
  return out;
}

StorageService::DateCounts StorageService::getHeatmapData(int dayCount, const std::optional<QString>& groupId) const {
  // Stops zero and negative counts before they are cast to an unsigned vector size.
  if (dayCount <= 0) return {};
  LocalDays days;
  const qint64 today = days.today();
  // Today is part of the range: for dayCount 7 the first day is today - 6, index 0 is that day and
  // index 6 is today.
  const qint64 first = today - dayCount + 1;
  const std::int64_t from = days.start(first);
  const std::int64_t to = days.start(today + 1);
  std::vector<std::int64_t> counts(static_cast<std::size_t>(dayCount), 0);
  visit<ReviewHistory>(reviewHistory(), [&](const ReviewHistory& h) {
    if (h.isDeleted || !inGroup(h.groupId, groupId)) return;
    const std::int64_t t = h.reviewedAt.micros;
    if (t < from || t >= to) return;
    const qint64 i = days.dayOf(t) - first;
    if (i >= 0 && i < dayCount) ++counts[static_cast<std::size_t>(i)];
  });
  DateCounts out;
  out.reserve(static_cast<std::size_t>(dayCount));
  for (int i = 0; i < dayCount; ++i) out.push_back({days.date(first + i), counts[static_cast<std::size_t>(i)]});
  return out;
}

StorageService::FolderStats StorageService::getFolderStats(const QString& folderId) const {
  // A folder with no live audio files has no entry, and value() then returns a default-constructed
  // FolderStats.
  return libraryFigures(*this).byFolder.value(folderId);
}

StorageService::AudioFileStats StorageService::getAudioFileStats(const QString& audioFileId) const {
  // An unknown id, or a file without live sentences, gives a File of zeros, which also leads to a
  // mastery rate of 0.0.
  const LibraryFigures::File f = libraryFigures(*this).byFile.value(audioFileId);
  AudioFileStats out;
  out.sentenceCount = f.sentences;
  out.reviewedCount = f.pooled;
  // Only reviews of pooled sentences count here, while a folder's reviewCount includes those of
  // sentences outside the pool. The file figures of a folder therefore need not add up to the
  // folder's own.
  out.reviewCount = f.reviewsOfPooled;
  out.masteryRate = f.pooled >= 1 ? static_cast<double>(f.pooledMature) / static_cast<double>(f.pooled) : 0.0;
  return out;
}

StorageService::GroupStats StorageService::getGroupStats(const QString& groupId) const {
  GroupStats g;
  visit<Word>(words(), [&](const Word& w) {
    if (!w.isDeleted && w.groupId == groupId) ++g.words;
  });
  visit<Sentence>(sentences(), [&](const Sentence& s) {
    if (!s.isDeleted && s.groupId == groupId) ++g.sentences;
  });
  return g;
}

std::vector<std::shared_ptr<ReviewHistory>> StorageService::getReviewHistoryByItem(const QString& itemType,
                                                                                 const QString& itemId) const {
  std::vector<std::shared_ptr<ReviewHistory>> out;
  reviewHistory().forEach([&](const BoxKey&, const Value& v) {
    const ReviewHistory* h = peek<ReviewHistory>(v);
    // peek() has confirmed the type, which the unchecked pointer cast below relies on. The cast
    // makes no copy, so the list shares ownership of the object it was given.
    if (h && !h->isDeleted && h->itemType == itemType && h->itemId == itemId) {
      out.push_back(std::static_pointer_cast<ReviewHistory>(v.toObject()));
    }
  });
  // Puts the latest review first; reviews with equal times stay in the box's visiting order.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a->reviewedAt.micros > b->reviewedAt.micros; });
  return out;
}

}  // namespace sonavi
