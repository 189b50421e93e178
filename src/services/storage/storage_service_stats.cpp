// The statistics queries of StorageService.
//
// Every figure is computed from the records in the boxes. The records of a box
// are read once into a compact table (only the fields the figures use, deleted
// records left out), and that table is reused until the box changes: each box
// carries a change stamp that moves with every write, open and close. So a
// screen that asks for a dozen figures reads each box at most once, and the
// figures stay exactly those of the records.
#include <QDate>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <limits>

#include "services/review/review_algorithm.h"
#include "services/storage/storage_service.h"
#include "store/box.h"

namespace sonavi {

namespace {

constexpr std::int64_t kDayMicros = 86400LL * 1000000;
constexpr qint64 kUnixEpochJulianDay = 2440588;  // 1970-01-01

// The record behind a box value, when it is of type T.
template <typename T>
const T* peek(const Value& v) {
  if (!v.isObject()) return nullptr;
  const StoredObject* o = v.toObject().get();
  if (!o || o->typeId() != T::kTypeId) return nullptr;
  return static_cast<const T*>(o);
}

template <typename T, typename Fn>
void visit(const Box& box, Fn&& fn) {
  box.forEach([&](const BoxKey&, const Value& v) {
    if (const T* r = peek<T>(v)) fn(*r);
  });
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Plain equality of the UTF-16 units, cheaper than the general comparison
// for the short ids compared once per record.
bool sameText(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  if (a.constData() == b.constData()) return true;  // the store shares repeated texts
  return std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(a.size()) * sizeof(QChar)) == 0;
}

std::int64_t currentUtcOffsetSeconds() { return AppDateUtils::localNow().toQDateTime().offsetFromUtc(); }

// Local calendar days as Julian day numbers. The start of each local day is
// asked from the OS time zone once and kept, so that turning many instants
// into local dates costs a few comparisons each.
class LocalDays {
 public:
  LocalDays() : _offsetGuess(currentUtcOffsetSeconds() * 1000000) {}

  // The local midnight that starts day jd, built as AppDateUtils builds it.
  std::int64_t start(qint64 jd) {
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
    if (_hasLast && micros >= _lastStart && micros < _lastEnd) return _lastDay;
    qint64 jd = floorDiv(micros + _offsetGuess, kDayMicros) + kUnixEpochJulianDay;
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
    // Days that do not line up with the guess: ask the OS directly.
    return AppDateUtils::toLocalDate(DateTime::fromMicros(micros)).toQDateTime().date().toJulianDay();
  }

  qint64 today() { return dayOf(AppDateUtils::now().micros); }

  // The day of a date value, taken by its year, month and day as they are.
  static qint64 dayOfDate(const DateTime& date) { return QDate(date.year(), date.month(), date.day()).toJulianDay(); }

 private:
  std::int64_t _offsetGuess;
  QHash<qint64, std::int64_t> _starts;
  bool _hasLast = false;
  qint64 _lastDay = 0;
  std::int64_t _lastStart = 0;
  std::int64_t _lastEnd = 0;
};

// Group ids of a table, numbered in order of first appearance.
class GroupTable {
 public:
  std::int32_t intern(const QString& g) {
    if (_last >= 0 && sameText(_names[static_cast<std::size_t>(_last)], g)) return _last;
    for (std::size_t i = 0; i < _names.size(); ++i) {
      if (sameText(_names[i], g)) return _last = static_cast<std::int32_t>(i);
    }
    _names.push_back(g);
    return _last = static_cast<std::int32_t>(_names.size() - 1);
  }
  // -1: every group; -2: a group no record has.
  std::int32_t filter(const std::optional<QString>& g) const {
    if (!g) return -1;
    for (std::size_t i = 0; i < _names.size(); ++i) {
      if (_names[i] == *g) return static_cast<std::int32_t>(i);
    }
    return -2;
  }
  static bool matches(std::int32_t filter, std::int32_t group) { return filter == -1 || filter == group; }

 private:
  std::vector<QString> _names;
  std::int32_t _last = -1;
};

// The review log, deleted entries left out.
struct LogTable {
  struct Row {
    std::int64_t reviewedAt;
    std::int32_t group;
    std::int32_t day;  // Julian day of the local date
  };
  std::uint64_t stamp = 0;
  std::int64_t utcOffset = 0;  // the zone the days were counted in
  GroupTable groups;
  std::vector<Row> rows;
  QHash<QString, std::int64_t> reviewsBySentence;  // sentence id -> sentence reviews
};

struct WordTable {
  struct Row {
    std::int64_t nextReview;
    std::int64_t interval;
    std::int32_t group;
  };
  std::uint64_t stamp = 0;
  GroupTable groups;
  std::vector<Row> rows;
};

struct SentenceTable {
  struct Row {
    std::int64_t nextReview;
    std::int64_t interval;
    std::int32_t group;
    std::int32_t file;  // index into files
    bool hasNextReview;
    bool inReviewPool;
  };
  std::uint64_t stamp = 0;
  GroupTable groups;
  std::vector<Row> rows;
  std::vector<QString> ids;    // per row
  std::vector<QString> files;  // audio file ids
};

// Folder and file figures of the whole library.
struct LibraryFigures {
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
  QHash<QString, File> byFile;                           // by audio file id
  QHash<QString, StorageService::FolderStats> byFolder;  // by folder id
};

const LogTable& logTable(const StorageService& s) {
  static LogTable table;
  const Box& box = s.reviewHistory();
  const std::int64_t offset = currentUtcOffsetSeconds();
  if (table.stamp == box.changeStamp() && table.utcOffset == offset) return table;

  LogTable t;
  t.stamp = box.changeStamp();
  t.utcOffset = offset;
  t.rows.reserve(box.length());
  t.reviewsBySentence.reserve(static_cast<qsizetype>(s.sentences().length()));
  LocalDays days;
  const QString sentenceType = QStringLiteral("sentence");
  visit<ReviewHistory>(box, [&](const ReviewHistory& h) {
    if (h.isDeleted) return;
    t.rows.push_back({h.reviewedAt.micros, t.groups.intern(h.groupId),
                      static_cast<std::int32_t>(days.dayOf(h.reviewedAt.micros))});
    if (sameText(h.itemType, sentenceType)) ++t.reviewsBySentence[h.itemId];
  });
  table = std::move(t);
  return table;
}

const WordTable& wordTable(const StorageService& s) {
  static WordTable table;
  const Box& box = s.words();
  if (table.stamp == box.changeStamp()) return table;
  WordTable t;
  t.stamp = box.changeStamp();
  t.rows.reserve(box.length());
  visit<Word>(box, [&](const Word& w) {
    if (!w.isDeleted) t.rows.push_back({w.nextReview.micros, w.interval, t.groups.intern(w.groupId)});
  });
  table = std::move(t);
  return table;
}

const SentenceTable& sentenceTable(const StorageService& s) {
  static SentenceTable table;
  const Box& box = s.sentences();
  if (table.stamp == box.changeStamp()) return table;
  SentenceTable t;
  t.stamp = box.changeStamp();
  t.rows.reserve(box.length());
  t.ids.reserve(box.length());
  QHash<QString, std::int32_t> fileIndex;
  std::int32_t lastFile = -1;
  visit<Sentence>(box, [&](const Sentence& x) {
    if (x.isDeleted) return;
    // Sentences of one file mostly lie together in key order.
    if (lastFile < 0 || !sameText(t.files[static_cast<std::size_t>(lastFile)], x.audioFileId)) {
      auto it = fileIndex.constFind(x.audioFileId);
      if (it == fileIndex.constEnd()) {
        t.files.push_back(x.audioFileId);
        it = fileIndex.insert(x.audioFileId, static_cast<std::int32_t>(t.files.size() - 1));
      }
      lastFile = *it;
    }
    t.rows.push_back({x.nextReview ? x.nextReview->micros : 0, x.interval, t.groups.intern(x.groupId), lastFile,
                      x.nextReview.has_value(), x.inReviewPool});
    t.ids.push_back(x.id);
  });
  table = std::move(t);
  return table;
}

const LibraryFigures& libraryFigures(const StorageService& s) {
  static LibraryFigures cache;
  const LogTable& log = logTable(s);
  const SentenceTable& sentences = sentenceTable(s);
  const std::uint64_t filesStamp = s.audioFiles().changeStamp();
  if (cache.audioFilesStamp == filesStamp && cache.sentencesStamp == sentences.stamp &&
      cache.reviewHistoryStamp == log.stamp) {
    return cache;
  }

  LibraryFigures f;
  f.audioFilesStamp = filesStamp;
  f.sentencesStamp = sentences.stamp;
  f.reviewHistoryStamp = log.stamp;

  std::vector<LibraryFigures::File> perFile(sentences.files.size());
  for (std::size_t i = 0; i < sentences.rows.size(); ++i) {
    const SentenceTable::Row& row = sentences.rows[i];
    LibraryFigures::File& file = perFile[static_cast<std::size_t>(row.file)];
    const std::int64_t n = log.reviewsBySentence.value(sentences.ids[i], 0);
    ++file.sentences;
    file.reviewsOfAll += n;
    if (row.inReviewPool) {
      ++file.pooled;
      file.reviewsOfPooled += n;
      if (row.interval >= 22) ++file.pooledMature;
    }
  }
  for (std::size_t i = 0; i < perFile.size(); ++i) f.byFile.insert(sentences.files[i], perFile[i]);

  visit<AudioFile>(s.audioFiles(), [&](const AudioFile& file) {
    if (file.isDeleted) return;
    StorageService::FolderStats& folder = f.byFolder[file.folderId];
    ++folder.audioCount;
    auto it = f.byFile.constFind(file.id);
    if (it == f.byFile.constEnd()) return;
    folder.totalSentences += it->sentences;
    folder.reviewedSentences += it->pooled;
    folder.reviewCount += it->reviewsOfAll;
  });

  cache = std::move(f);
  return cache;
}

// Which memory state an item belongs to; -1 for none.
int wordState(std::int64_t interval) {
  if (interval == 0) return 0;
  if (interval == 1) return 1;
  if (interval >= 2 && interval <= 21) return 2;
  if (interval >= 22) return 3;
  return -1;
}

int sentenceState(bool inReviewPool, std::int64_t interval) {
  if (!inReviewPool) return 0;
  if (interval == 1) return 1;
  if (interval >= 2 && interval <= 21) return 2;
  if (interval >= 22) return 3;
  return -1;
}

void addToState(StorageService::MemoryStateDistribution& d, int state) {
  switch (state) {
    case 0: ++d.newCount; break;
    case 1: ++d.learning; break;
    case 2: ++d.young; break;
    case 3: ++d.mature; break;
    default: break;
  }
}

}  // namespace

std::int64_t StorageService::getReviewCountByDate(const DateTime& date, const std::optional<QString>& groupId) const {
  const LogTable& log = logTable(*this);
  const std::int32_t group = log.groups.filter(groupId);
  const auto day = static_cast<std::int32_t>(LocalDays::dayOfDate(date));
  std::int64_t count = 0;
  for (const auto& r : log.rows) count += (r.day == day && GroupTable::matches(group, r.group)) ? 1 : 0;
  return count;
}

std::int64_t StorageService::getTodayReviewCount(const std::optional<QString>& groupId) const {
  return getReviewCountByDate(AppDateUtils::todayLocal(), groupId);
}

std::int64_t StorageService::getStreak(const std::optional<QString>& groupId) const {
  const LogTable& log = logTable(*this);
  const std::int32_t group = log.groups.filter(groupId);
  LocalDays days;
  const qint64 today = days.today();
  // A streak is no longer than the number of log entries, so only that many
  // days back from today matter.
  const std::size_t limit = log.rows.size() + 2;
  std::vector<char> reviewed;  // index: days before today
  for (const auto& r : log.rows) {
    if (!GroupTable::matches(group, r.group)) continue;
    const qint64 back = today - r.day;
    if (back < 0 || static_cast<std::size_t>(back) >= limit) continue;
    if (static_cast<std::size_t>(back) >= reviewed.size()) reviewed.resize(static_cast<std::size_t>(back) + 1, 0);
    reviewed[static_cast<std::size_t>(back)] = 1;
  }
  auto has = [&](std::size_t back) { return back < reviewed.size() && reviewed[back]; };
  // Today, or yesterday when today has no review yet; then one calendar day
  // back at a time.
  std::size_t day = has(0) ? 0 : 1;
  std::int64_t streak = 0;
  while (has(day)) {
    ++streak;
    ++day;
  }
  return streak;
}

std::int64_t StorageService::getDueCount(const std::optional<QString>& groupId) const {
  const std::int64_t now = AppDateUtils::now().micros;
  std::int64_t count = 0;
  const WordTable& words = wordTable(*this);
  const std::int32_t wordGroup = words.groups.filter(groupId);
  for (const auto& w : words.rows) count += (GroupTable::matches(wordGroup, w.group) && w.nextReview < now) ? 1 : 0;
  const SentenceTable& sentences = sentenceTable(*this);
  const std::int32_t sentenceGroup = sentences.groups.filter(groupId);
  for (const auto& x : sentences.rows) {
    if (!GroupTable::matches(sentenceGroup, x.group)) continue;
    if ((x.inReviewPool && !x.hasNextReview) || (x.hasNextReview && x.nextReview < now)) ++count;
  }
  return count;
}

StorageService::MemoryStateDistribution StorageService::getMemoryStateDistribution(
    const QString& itemType, const std::optional<QString>& groupId) const {
  MemoryStateDistribution d;
  if (itemType == QLatin1String("word")) {
    const WordTable& words = wordTable(*this);
    const std::int32_t group = words.groups.filter(groupId);
    for (const auto& w : words.rows) {
      if (GroupTable::matches(group, w.group)) addToState(d, wordState(w.interval));
    }
  } else {
    const SentenceTable& sentences = sentenceTable(*this);
    const std::int32_t group = sentences.groups.filter(groupId);
    for (const auto& x : sentences.rows) {
      if (GroupTable::matches(group, x.group)) addToState(d, sentenceState(x.inReviewPool, x.interval));
    }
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
  auto add = [&](std::int64_t due) {
    if (due < from || due >= to) return;  // the backlog and what lies further ahead
    const qint64 i = days.dayOf(due) - today;
    if (i >= 0 && i < kDays) ++counts[static_cast<std::size_t>(i)];
  };
  const WordTable& words = wordTable(*this);
  const std::int32_t wordGroup = words.groups.filter(groupId);
  for (const auto& w : words.rows) {
    if (GroupTable::matches(wordGroup, w.group)) add(w.nextReview);
  }
  const SentenceTable& sentences = sentenceTable(*this);
  const std::int32_t sentenceGroup = sentences.groups.filter(groupId);
  for (const auto& x : sentences.rows) {
    if (x.inReviewPool && x.hasNextReview && GroupTable::matches(sentenceGroup, x.group)) add(x.nextReview);
  }
  DateCounts out;
  out.reserve(kDays);
  for (int i = 0; i < kDays; ++i) out.push_back({days.date(today + i), counts[static_cast<std::size_t>(i)]});
  return out;
}

StorageService::DateCounts StorageService::getHeatmapData(int dayCount, const std::optional<QString>& groupId) const {
  if (dayCount <= 0) return {};
  const LogTable& log = logTable(*this);
  const std::int32_t group = log.groups.filter(groupId);
  LocalDays days;
  const qint64 today = days.today();
  const qint64 first = today - dayCount + 1;
  std::vector<std::int64_t> counts(static_cast<std::size_t>(dayCount), 0);
  for (const auto& r : log.rows) {
    const qint64 i = r.day - first;
    if (i >= 0 && i < dayCount && GroupTable::matches(group, r.group)) ++counts[static_cast<std::size_t>(i)];
  }
  DateCounts out;
  out.reserve(static_cast<std::size_t>(dayCount));
  for (int i = 0; i < dayCount; ++i) out.push_back({days.date(first + i), counts[static_cast<std::size_t>(i)]});
  return out;
}

StorageService::FolderStats StorageService::getFolderStats(const QString& folderId) const {
  return libraryFigures(*this).byFolder.value(folderId);
}

StorageService::AudioFileStats StorageService::getAudioFileStats(const QString& audioFileId) const {
  const LibraryFigures::File f = libraryFigures(*this).byFile.value(audioFileId);
  AudioFileStats out;
  out.sentenceCount = f.sentences;
  out.reviewedCount = f.pooled;
  out.reviewCount = f.reviewsOfPooled;
  out.masteryRate = f.pooled >= 1 ? static_cast<double>(f.pooledMature) / static_cast<double>(f.pooled) : 0.0;
  return out;
}

StorageService::GroupStats StorageService::getGroupStats(const QString& groupId) const {
  GroupStats g;
  const WordTable& words = wordTable(*this);
  const std::int32_t wordGroup = words.groups.filter(groupId);
  for (const auto& w : words.rows) g.words += w.group == wordGroup ? 1 : 0;
  const SentenceTable& sentences = sentenceTable(*this);
  const std::int32_t sentenceGroup = sentences.groups.filter(groupId);
  for (const auto& x : sentences.rows) g.sentences += x.group == sentenceGroup ? 1 : 0;
  return g;
}

std::vector<std::shared_ptr<ReviewHistory>> StorageService::getReviewHistoryByItem(const QString& itemType,
                                                                                 const QString& itemId) const {
  std::vector<std::shared_ptr<ReviewHistory>> out;
  reviewHistory().forEach([&](const BoxKey&, const Value& v) {
    const ReviewHistory* h = peek<ReviewHistory>(v);
    if (h && !h->isDeleted && h->itemType == itemType && h->itemId == itemId) {
      out.push_back(std::static_pointer_cast<ReviewHistory>(v.toObject()));
    }
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a->reviewedAt.micros > b->reviewedAt.micros; });
  return out;
}

}  // namespace sonavi
