// Every statistic of a random small library, computed once by the store and
// once by a deliberately naive reference written here from the rules: nested
// scans, one conversion to a local date per comparison, no maps.
#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <random>
#include <unordered_map>

#include "services/review/review_algorithm.h"
#include "stats_fixture.h"

namespace sonavi {
namespace {

using Dist = StorageService::MemoryStateDistribution;
using Group = std::optional<QString>;

// No value means every group. Any value, an empty string too, has to match the id exactly.
bool inGroup(const QString& g, const Group& want) { return !want || g == *want; }

// Local midnight of a calendar date. Day steps in this file go through QDate and come back here,
// because adding 24 hours misses midnight when the clocks change.
DateTime localDay(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }
// Reads the calendar fields as they stand, so t must already be local; a UTC instant near midnight
// could give the neighbouring date.
QDate dateOf(const DateTime& t) { return QDate(t.year(), t.month(), t.day()); }

// The rules, read literally.
class Reference {
 public:
  // These lists hold deleted records as well; each method below filters them out itself.
  std::vector<std::shared_ptr<ReviewHistory>> logs;
  std::vector<std::shared_ptr<Word>> words;
  std::vector<std::shared_ptr<Sentence>> sentences;
  std::vector<std::shared_ptr<AudioFile>> files;

  // The local date of an instant. Memoised per record only to keep the run
  // short; the value is AppDateUtils.toLocalDate itself.
  DateTime localDateOf(const DateTime& t) {
    // Keyed by the instant alone and never cleared, which holds as long as the time zone does not
    // change during the life of a Reference.
    auto it = _local.find(t.micros);
    if (it != _local.end()) return it->second;
    const DateTime d = AppDateUtils::toLocalDate(t);
    _local.emplace(t.micros, d);
    return d;
  }

  // An instant belongs to day D when its local date is D's date.
  std::int64_t reviewCountByDate(const DateTime& date, const Group& g) {
    // Drops any time of day from the argument, so it can equal the local dates it is compared
    // with.
    const DateTime day = DateTime::local(date.year(), date.month(), date.day());
    std::int64_t n = 0;
    for (const auto& h : logs) {
      if (!h->isDeleted && inGroup(h->groupId, g) && localDateOf(h->reviewedAt) == day) ++n;
    }
    return n;
  }

  // Counts consecutive days with reviews, backwards from today. With reviews yesterday and the day
  // before but none today the result is 2; with none today or yesterday it is 0.
  std::int64_t streak(const Group& g) {
    DateTime day = AppDateUtils::todayLocal();
    auto previous = [](const DateTime& d) { return localDay(dateOf(d).addDays(-1)); };
    // A day that is not over yet does not break the streak, but only today gets this allowance.
    if (reviewCountByDate(day, g) == 0) day = previous(day);
    std::int64_t n = 0;
    while (reviewCountByDate(day, g) > 0) {
      ++n;
      day = previous(day);
    }
    return n;
  }

  // Due words plus due sentences. The rule for words is taken from ReviewAlgorithm::getDueWords,
  // so this checks the store's count against that function, while the sentence rule is spelled out
  // here.
  std::int64_t dueCount(const Group& g) {
    std::vector<std::shared_ptr<Word>> groupWords;
    for (const auto& w : words) {
      if (!w->isDeleted && inGroup(w->groupId, g)) groupWords.push_back(w);
    }
    std::int64_t n = static_cast<std::int64_t>(ReviewAlgorithm::getDueWords(groupWords).size());
    const DateTime now = AppDateUtils::now();
    for (const auto& s : sentences) {
      if (s->isDeleted || !inGroup(s->groupId, g)) continue;
      // A pooled sentence without a date is due at once. A dated one is due when its time is
      // strictly before now, in the pool or not; a time equal to now is not yet due.
      if ((s->inReviewPool && !s->nextReview) || (s->nextReview && s->nextReview->isBefore(now))) ++n;
    }
    return n;
  }

  Dist distribution(const QString& type, const Group& g) {
    Dist d;
    // The flag wins over the interval. An interval that fits no branch, such as -1, is counted
    // nowhere, so the four figures need not add up to the number of records. The edges are 21,
    // still young, and 22, mature.
    auto put = [&](std::int64_t i, bool isNew) {
      if (isNew) ++d.newCount;
      else if (i == 1) ++d.learning;
      else if (i >= 2 && i <= 21) ++d.young;
      else if (i >= 22) ++d.mature;
    };
    if (type == QLatin1String("word")) {
      for (const auto& w : words) {
        // For a word, interval 0 is what makes it new.
        if (!w->isDeleted && inGroup(w->groupId, g)) put(w->interval, w->interval == 0);
      }
    } else {
      for (const auto& s : sentences) {
        // For a sentence, being outside the pool makes it new, whatever its interval. A pooled one
        // with interval 0 is therefore not new and lands in no figure.
        if (!s->isDeleted && inGroup(s->groupId, g)) put(s->inReviewPool ? s->interval : 0, !s->inReviewPool);
      }
    }
    return d;
  }

  // Seven entries, today first, and days without reviews stay in the list with 0. Overdue items
  // are not moved to today: only a nextReview whose local date is the day itself counts.
  StorageService::DateCounts prediction(const Group& g) {
    StorageService::DateCounts out;
    const QDate today = dateOf(AppDateUtils::todayLocal());
    for (int i = 0; i < 7; ++i) {
      const DateTime day = localDay(today.addDays(i));
      std::int64_t n = 0;
      for (const auto& w : words) {
        if (!w->isDeleted && inGroup(w->groupId, g) && localDateOf(w->nextReview) == day) ++n;
      }
      for (const auto& s : sentences) {
        // A sentence needs both pool membership and a date here, so a pooled one without a date is
        // due but never predicted.
        if (!s->isDeleted && s->inReviewPool && s->nextReview && inGroup(s->groupId, g) &&
            localDateOf(*s->nextReview) == day) {
          ++n;
        }
      }
      out.push_back({day, n});
    }
    return out;
  }

  StorageService::DateCounts heatmap(int days, const Group& g) {
    StorageService::DateCounts out;
    if (days <= 0) return out;
    // The range ends today and includes it: 1 day gives today alone, 90 days start 89 days back.
    const QDate first = dateOf(AppDateUtils::todayLocal()).addDays(-days + 1);
    // Every day is laid out with 0 first, oldest first, so days without reviews appear in the
    // result too.
    for (int i = 0; i < days; ++i) out.push_back({localDay(first.addDays(i)), 0});
    for (const auto& h : logs) {
      if (h->isDeleted || !inGroup(h->groupId, g)) continue;
      // A log entry dated before the range or in the future matches no key and is dropped.
      for (auto& key : out) {
        if (localDateOf(h->reviewedAt) == key.date) ++key.count;
      }
    }
    return out;
  }

  // Goes from the folder to its live files, from those to their live sentences and from those to
  // the log. A deleted file thus takes its sentences and their reviews out of the figures, even
  // when they are not deleted themselves.
  StorageService::FolderStats folderStats(const QString& folderId) {
    StorageService::FolderStats st;
    std::vector<QString> fileIds;
    for (const auto& f : files) {
      if (!f->isDeleted && f->folderId == folderId) fileIds.push_back(f->id);
    }
    st.audioCount = static_cast<std::int64_t>(fileIds.size());
    std::vector<QString> sentenceIds;
    for (const auto& s : sentences) {
      if (s->isDeleted) continue;
      bool ofFolder = false;
      for (const auto& id : fileIds) ofFolder = ofFolder || s->audioFileId == id;
      if (!ofFolder) continue;
      ++st.totalSentences;
      // Pool membership is what counts as reviewed here; the log plays no part in it.
      if (s->inReviewPool) ++st.reviewedSentences;
      // Collected for pooled and unpooled sentences alike, so reviews of a sentence that has left
      // the pool still count for the folder. The figures of a single file differ in this.
      sentenceIds.push_back(s->id);
    }
    for (const auto& h : logs) {
      if (h->isDeleted || h->itemType != QLatin1String("sentence")) continue;
      for (const auto& id : sentenceIds) {
        if (h->itemId == id) {
          ++st.reviewCount;
          break;
        }
      }
    }
    return st;
  }

  // Never looks at the file record, so sentences of a deleted or missing file are counted as
  // usual.
  StorageService::AudioFileStats fileStats(const QString& fileId) {
    StorageService::AudioFileStats st;
    std::vector<QString> pooled;
    std::int64_t mature = 0;
    for (const auto& s : sentences) {
      if (s->isDeleted || s->audioFileId != fileId) continue;
      ++st.sentenceCount;
      if (s->inReviewPool) {
        ++st.reviewedCount;
        // Only pooled sentences are collected, so reviews of one that has left the pool drop out
        // of the file's reviewCount.
        pooled.push_back(s->id);
        if (s->interval >= 22) ++mature;
      }
    }
    for (const auto& h : logs) {
      if (h->isDeleted || h->itemType != QLatin1String("sentence")) continue;
      for (const auto& id : pooled) {
        if (h->itemId == id) {
          ++st.reviewCount;
          break;
        }
      }
    }
    // Mature share of the pooled sentences: 1 mature of 4 gives 0.25. Without a pooled sentence
    // the rate is 0, which avoids dividing by zero.
    st.masteryRate = st.reviewedCount >= 1 ? static_cast<double>(mature) / static_cast<double>(st.reviewedCount) : 0.0;
    return st;
  }

  // Takes a plain id rather than an optional one, so there is no way to ask for all groups at
  // once.
  StorageService::GroupStats groupStats(const QString& g) {
    StorageService::GroupStats st;
    for (const auto& w : words) st.words += (!w->isDeleted && w->groupId == g) ? 1 : 0;
    for (const auto& s : sentences) st.sentences += (!s->isDeleted && s->groupId == g) ? 1 : 0;
    return st;
  }

  std::vector<QString> historyIds(const QString& type, const QString& itemId) {
    std::vector<std::shared_ptr<ReviewHistory>> found;
    for (const auto& h : logs) {
      if (!h->isDeleted && h->itemType == type && h->itemId == itemId) found.push_back(h);
    }
    // Newest first; equal times keep the box's order.
    std::vector<QString> ids;
    while (!found.empty()) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < found.size(); ++i) {
        // The comparison is strict, so of several equal times the earliest in the list is taken
        // first, and erase keeps the others in order. That makes this selection stable.
        if (found[i]->reviewedAt.isAfter(found[best]->reviewedAt)) best = i;
      }
      ids.push_back(found[best]->id);
      found.erase(found.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return ids;
  }

 private:
  std::unordered_map<std::int64_t, DateTime> _local;
};

// A random library whose times crowd around local midnights and month ends.
class Generator {
 public:
  // The seed fixes the whole run, as long as the draws come in the same order: one more or one
  // fewer shifts everything after it. The standard leaves the distributions to the library, so
  // another one may build different data from the same seed.
  explicit Generator(unsigned seed) : _rng(seed) {}

  // Both ends are included.
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }
  bool chance(double p) { return std::bernoulli_distribution(p)(_rng); }
  // The vector must not be empty, since the upper bound would become -1. The result refers into
  // the vector, which therefore has to outlive it.
  template <typename T>
  const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(uniform(0, static_cast<int>(v.size()) - 1))]; }

  // "Now": a local time close to midnight at the end of a month, or on a day
  // whose clocks change at midnight in some zones (America/Havana).
  DateTime now() {
    static const std::vector<QDate> monthEnds = {{2024, 1, 31}, {2024, 2, 29}, {2024, 3, 31}, {2024, 4, 30},
                                                 {2023, 12, 31}, {2024, 10, 31}, {2026, 10, 31}, {2025, 2, 28},
                                                 {2024, 6, 30},  {2024, 11, 30}, {2024, 11, 2},  {2024, 3, 9}};
    // Either the listed day or the next one, so the midnight used lies at the start of the month's
    // last day or at the month change.
    const QDate d = pick(monthEnds).addDays(uniform(0, 1));
    const DateTime midnight = DateTime::local(d.year(), d.month(), d.day());
    // Up to an hour to either side: from midnight of 1 February, -3600 seconds gives 23:00 on 31
    // January, so today itself can fall in either month.
    return midnight.addSeconds(uniform(-3600, 3600)).addMicros(uniform(0, 999999)).toUtc();
  }

  // An instant on a day near today, often within an hour of a midnight and
  // sometimes exactly on it or a microsecond off.
  DateTime instant(const QDate& today) {
    int offset;
    const int r = uniform(0, 9);
    // Half of the instants lie between 12 days back and 8 ahead, where streak, due and prediction
    // are decided. Three in ten reach back to 100 days and two in ten to 400, past the ends of the
    // 90 and 365 day heatmaps.
    if (r < 5) offset = uniform(-12, 8);
    else if (r < 8) offset = uniform(-100, -12);
    else offset = uniform(-400, -100);
    const QDate d = today.addDays(offset);
    const DateTime midnight = DateTime::local(d.year(), d.month(), d.day());
    switch (uniform(0, 5)) {
      // With -1 the instant is the last microsecond of the day before, which must not count for
      // this day.
      case 0: return midnight.addMicros(uniform(-1, 1)).toUtc();
      case 1:
      case 2: return midnight.addSeconds(uniform(-3600, 3600)).toUtc();
      default: return midnight.addSeconds(uniform(0, 86399)).addMicros(uniform(0, 999999)).toUtc();
    }
  }

  std::int64_t interval() {
    // Chosen around the edges of the distribution: -1 fits no state, 0 is new for words, 21 and 22
    // lie on either side of mature. The repeated 1 makes learning twice as likely as any other
    // single value.
    static const std::vector<std::int64_t> values = {-1, 0, 1, 1, 2, 5, 21, 22, 23, 100};
    return pick(values);
  }

 private:
  std::mt19937 _rng;
};

// generate() fills the boxes and returns the ids it used, and compareAll() then checks every
// figure against a fresh Reference. Both read today from the clock, so it has to be set before
// generate().
class CrossCheck : public test::StatsTest {
 protected:
  struct Library {
    // Ids to draw from, not a list of live records: they include deleted records, one file that
    // never existed and, as a test goes on, records removed since.
    std::vector<QString> groups, folders, fileIds, sentenceIds, wordIds;
  };

  // A random library in the boxes, which are emptied first.
  Library generate(Generator& gen) {
    const std::vector<QString> groups = {QStringLiteral("default"), QStringLiteral("g1"), QStringLiteral("g2")};
    const std::vector<QString> folders = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                          QStringLiteral("D")};
    const QDate today = dateOf(AppDateUtils::todayLocal());

    // Ids repeat from seed to seed, so anything left over would mix into the new library.
    for (Box* b : {&storage().audioFiles(), &storage().sentences(), &storage().words(), &storage().reviewHistory()}) {
      b->deleteAll(b->keys());
    }

    std::vector<std::pair<QString, Value>> batch;
    std::vector<QString> fileIds;
    const int fileCount = gen.uniform(3, 12);
    for (int i = 0; i < fileCount; ++i) {
      auto f = std::make_shared<AudioFile>();
      f->id = QStringLiteral("f%1").arg(i);
      f->folderId = gen.pick(folders);
      f->fileName = f->id;
      f->createdAt = AppDateUtils::now();
      f->sortOrder = gen.uniform(0, 3);
      f->isDeleted = gen.chance(0.15);
      fileIds.push_back(f->id);
      batch.emplace_back(f->id, Value(f));
    }
    storage().audioFiles().putAll(std::move(batch));
    // Added after the files are stored, so it names no record. Sentences can still draw it, which
    // gives orphans whose file is unknown.
    fileIds.push_back(QStringLiteral("f_missing"));

    // A vector that has been moved from has unspecified contents; the assignment makes it empty
    // again.
    batch = {};
    std::vector<QString> sentenceIds;
    const int sentenceCount = gen.uniform(20, 150);
    for (int i = 0; i < sentenceCount; ++i) {
      auto s = std::make_shared<Sentence>();
      s->id = QStringLiteral("s_%1").arg(i);
      s->audioFileId = gen.chance(0.05) ? QStringLiteral("f_missing") : gen.pick(fileIds);
      s->inReviewPool = gen.chance(0.6);
      s->interval = gen.interval();
      // Drawn independently of inReviewPool, so every combination of pooled or not and dated or
      // not can occur, including dated sentences outside the pool.
      if (!gen.chance(0.3)) s->nextReview = gen.chance(0.05) ? AppDateUtils::neverDue() : gen.instant(today);
      s->groupId = gen.pick(groups);
      s->isDeleted = gen.chance(0.1);
      sentenceIds.push_back(s->id);
      batch.emplace_back(s->id, Value(s));
    }
    storage().sentences().putAll(std::move(batch));

    batch = {};
    std::vector<QString> wordIds;
    const int wordCount = gen.uniform(10, 100);
    for (int i = 0; i < wordCount; ++i) {
      auto w = std::make_shared<Word>();
      w->word = QStringLiteral("w%1").arg(i);
      w->interval = gen.interval();
      // A word due exactly now sits on the edge between due and not due, which a random instant
      // would practically never hit.
      w->nextReview = gen.chance(0.05) ? AppDateUtils::neverDue()
                      : gen.chance(0.1) ? AppDateUtils::now()
                                        : gen.instant(today);
      w->groupId = gen.pick(groups);
      w->isDeleted = gen.chance(0.1);
      wordIds.push_back(w->word);
      batch.emplace_back(w->word, Value(w));
    }
    storage().words().putAll(std::move(batch));

    batch = {};
    const int logCount = gen.uniform(50, 400);
    for (int i = 0; i < logCount; ++i) {
      auto h = std::make_shared<ReviewHistory>();
      const bool isWord = gen.chance(0.4);
      h->itemType = isWord ? QStringLiteral("word") : QStringLiteral("sentence");
      // The id "missing" has no record of either type, so such an entry counts for days, streak
      // and heatmap but for no folder or file.
      h->itemId = gen.chance(0.05) ? QStringLiteral("missing") : gen.pick(isWord ? wordIds : sentenceIds);
      // About a third of the entries are packed into today and the 15 days before it, dense enough
      // for streaks of several days to form.
      h->reviewedAt = gen.chance(0.3) ? DateTime::local(today.year(), today.month(), today.day())
                                            .addDays(-gen.uniform(0, 15))
                                            .addSeconds(gen.uniform(0, 86399))
                                            .toUtc()
                                      : gen.instant(today);
      // Two entries can share type, time and item. Without the number they would share a key too,
      // and the later one would replace the earlier.
      h->id = ReviewLog::entryId(h->itemType, h->reviewedAt, h->itemId) + QStringLiteral("_%1").arg(i);
      h->rating = QStringLiteral("good");
      h->groupId = gen.pick(groups);
      h->isDeleted = gen.chance(0.1);
      batch.emplace_back(h->id, Value(h));
    }
    storage().reviewHistory().putAll(std::move(batch));

    return {groups, folders, fileIds, sentenceIds, wordIds};
  }

  // Every figure, from the store and from the literal rules.
  // With storeFirst, the store's figures are worked out before the reference
  // builds every record, so they come from records not built yet.
  void compareAll(Generator& gen, const Library& lib, bool storeFirst = false) {
    const auto& groups = lib.groups;
    const auto& folders = lib.folders;
    const auto& fileIds = lib.fileIds;
    const auto& wordIds = lib.wordIds;
    const auto& sentenceIds = lib.sentenceIds;
    const QDate today = dateOf(AppDateUtils::todayLocal());
    // Compares by id and keeps the order, so a list with the right members in the wrong order
    // fails too.
    auto idsOf = [](const std::vector<std::shared_ptr<Sentence>>& list) {
      std::vector<QString> ids;
      for (const auto& s : list) ids.push_back(s->id);
      return ids;
    };
    std::vector<QString> dueFirst, byFileFirst;
    if (storeFirst) {
      // Guards the point of this branch: if every record were already built, the calls below would
      // prove nothing about unbuilt ones.
      ASSERT_GT(storage().sentences().undecodedCount() + storage().reviewHistory().undecodedCount(), 0u);
      // The results are dropped here because the same figures are asked for again below and
      // compared with the reference, once every record has been built.
      for (const auto& f : folders) (void)storage().getFolderStats(f);
      (void)storage().getDueCount(std::nullopt);
      (void)storage().getStreak(std::nullopt);
      dueFirst = idsOf(storage().getDueSentences(std::nullopt));
      byFileFirst = idsOf(storage().getSentencesByAudio(fileIds.front()));
    }
    // Made anew on each call, so the lists show the boxes as they are after the latest write.
    Reference ref;
    ref.logs = storage().reviewHistory().objects<ReviewHistory>();
    ref.words = storage().words().objects<Word>();
    ref.sentences = storage().sentences().objects<Sentence>();
    ref.files = storage().audioFiles().objects<AudioFile>();
    if (storeFirst) {
      // Chosen from records not built yet, they are the ones chosen from the records.
      ASSERT_EQ(dueFirst, idsOf(storage().getDueSentences(std::nullopt)));
      ASSERT_EQ(byFileFirst, idsOf(storage().getSentencesByAudio(fileIds.front())));
    }

    // No value asks for all groups, and "nobody" is a group without records, for which every
    // figure must come out empty or zero.
    std::vector<Group> groupChoices = {std::nullopt, QStringLiteral("nobody")};
    for (const auto& g : groups) groupChoices.push_back(g);
    for (const Group& g : groupChoices) {
      SCOPED_TRACE(g.value_or(QStringLiteral("<all>")).toStdString());
      for (int back : {0, 1, 2, 30}) {
        const DateTime date = localDay(today.addDays(-back));
        ASSERT_EQ(storage().getReviewCountByDate(date, g), ref.reviewCountByDate(date, g)) << back;
      }
      ASSERT_EQ(storage().getTodayReviewCount(g), ref.reviewCountByDate(AppDateUtils::todayLocal(), g));
      ASSERT_EQ(storage().getStreak(g), ref.streak(g));
      ASSERT_EQ(storage().getDueCount(g), ref.dueCount(g));
      // Checked against the store's own list instead of the reference: the count must agree with
      // the list a user would be given. The sentence count below is treated the same way.
      ASSERT_EQ(storage().getDueWordCount(g),
                static_cast<std::int64_t>(ReviewAlgorithm::getDueWords(storage().getAllWords(g)).size()));
      ASSERT_EQ(storage().getDueSentenceCount(g), static_cast<std::int64_t>(storage().getDueSentences(g).size()));
      for (const char* type : {"word", "sentence"}) {
        ASSERT_EQ(storage().getMemoryStateDistribution(QString::fromLatin1(type), g),
                  ref.distribution(QString::fromLatin1(type), g))
            << type;
      }
      ASSERT_EQ(storage().getReviewPrediction(g), ref.prediction(g));
      for (int days : {1, 90, 365}) ASSERT_EQ(storage().getHeatmapData(days, g), ref.heatmap(days, g)) << days;
    }
    for (const auto& f : folders) ASSERT_EQ(storage().getFolderStats(f), ref.folderStats(f)) << f.toStdString();
    // A folder that no file belongs to has to give zeros and not an error.
    ASSERT_EQ(storage().getFolderStats(QStringLiteral("Z")), ref.folderStats(QStringLiteral("Z")));
    // Includes the id without a file record, whose sentences are still counted.
    for (const auto& f : fileIds) ASSERT_EQ(storage().getAudioFileStats(f), ref.fileStats(f)) << f.toStdString();
    for (const auto& g : groups) ASSERT_EQ(storage().getGroupStats(g), ref.groupStats(g));
    for (int i = 0; i < 5; ++i) {
      const bool isWord = i % 2 == 0;
      const QString type = isWord ? QStringLiteral("word") : QStringLiteral("sentence");
      // Draws from the generator, so comparing also moves the random sequence on. A change to the
      // number of draws here changes every later step of a seed.
      const QString item = gen.pick(isWord ? wordIds : sentenceIds);
      std::vector<QString> fast;
      for (const auto& h : storage().getReviewHistoryByItem(type, item)) fast.push_back(h->id);
      ASSERT_EQ(fast, ref.historyIds(type, item)) << item.toStdString();
    }
  }
};

TEST_F(CrossCheck, FastFiguresEqualTheLiteralRules) {
  for (int seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Generator gen(static_cast<unsigned>(seed));
    // Has to precede generate(), which places its times around today.
    _clock->set(gen.now());
    const Library lib = generate(gen);
    compareAll(gen, lib);
    // A failed ASSERT leaves only compareAll, so the caller must stop by itself; otherwise the
    // following seeds would bury the first failure.
    if (HasFatalFailure()) return;
    // Again after a restart, from the records as the files hold them.
    if (seed % 4 == 0) {
      // Done for every fourth seed. The clock keeps its time, so the figures must equal those from
      // before the restart.
      reopen();
      compareAll(gen, lib, true);
      if (HasFatalFailure()) return;
    }
  }
}

// The figures follow each write as it happens: ratings, log entries added,
// changed and deleted, items leaving the pool or moving to another file or
// group, whole records removed, a large batch, and the clock moving on; each
// asked for between the writes, so that a figure kept from before a write
// would show.
TEST_F(CrossCheck, FiguresFollowWritesBetweenQueries) {
  for (int seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Seeds 1001 to 1030, apart from the 1 to 120 of the other test, so the two start from
    // different libraries.
    Generator gen(static_cast<unsigned>(1000 + seed));
    _clock->set(gen.now());
    Library lib = generate(gen);
    compareAll(gen, lib);
    if (HasFatalFailure()) return;
    for (int step = 0; step < 25; ++step) {
      const int op = gen.uniform(0, 11);
      SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
      // Worked out again for each step, because an earlier one may have moved the clock past
      // midnight.
      const QDate today = dateOf(AppDateUtils::todayLocal());
      // Can come back null, since ids of removed records stay in the library; the callers check
      // for that.
      auto someSentence = [&] { return storage().getSentenceById(gen.pick(lib.sentenceIds)); };
      auto someWord = [&] { return storage().getWord(gen.pick(lib.wordIds)); };
      switch (op) {
        case 0: {  // a sentence rated on the review screen
          auto x = someSentence();
          if (x) ReviewLog::recordSentenceRating(x, gen.chance(0.5) ? ReviewRating::good : ReviewRating::easy);
          break;
        }
        case 1: {  // a word's schedule changed in place and saved, with its log entry
          auto w = someWord();
          if (!w) break;
          // The stored instance is changed before save(), so by then it no longer holds the old
          // interval and date. Figures kept by the store have to take the old values back without
          // reading them from it.
          w->interval = gen.interval();
          w->nextReview = gen.instant(today);
          w->save();
          ReviewLog::storeEntry(ReviewLog::makeEntry(QStringLiteral("word"), w->word, ReviewRating::good,
                                                     AppDateUtils::now(), 0, w->interval, 2.5, 2.5, w->groupId));
          break;
        }
        case 2: {  // a log entry deleted logically (as a sync passes a deletion on)
          auto logs = storage().reviewHistory().objects<ReviewHistory>();
          if (logs.empty()) break;
          auto h = gen.pick(logs);
          // A toggle, so an entry deleted in one step can come back in a later one and has to be
          // counted again.
          h->isDeleted = !h->isDeleted;
          h->save();
          break;
        }
        case 3: {  // a log entry removed from the box
          auto keys = storage().reviewHistory().keys();
          if (!keys.empty()) storage().reviewHistory().deleteKey(gen.pick(keys));
          break;
        }
        case 4: {  // sentences in and out of the pool
          const QString id = gen.pick(lib.sentenceIds);
          if (gen.chance(0.5)) storage().addSentenceToReviewPool(id, gen.pick(lib.groups));
          else storage().removeSentenceFromReviewPool(id);
          break;
        }
        case 5: {  // a sentence moved to another file and group, replaced by a new instance
          auto x = someSentence();
          if (!x) break;
          // Unlike a change in place, the old instance keeps its values and a different one takes
          // over its key. File, group and interval can all change in a single write.
          auto copy = std::make_shared<Sentence>(*x);
          copy->audioFileId = gen.pick(lib.fileIds);
          copy->groupId = gen.pick(lib.groups);
          copy->interval = gen.interval();
          storage().sentences().put(copy->id, Value(copy));
          break;
        }
        case 6: {  // a new sentence and a word removed for good
          auto x = std::make_shared<Sentence>();
          // The step number keeps the id unique within a seed, and the next seed starts from
          // emptied boxes.
          x->id = QStringLiteral("s_new_%1").arg(step);
          x->audioFileId = gen.pick(lib.fileIds);
          x->inReviewPool = gen.chance(0.7);
          x->interval = gen.interval();
          if (gen.chance(0.7)) x->nextReview = gen.instant(today);
          x->groupId = gen.pick(lib.groups);
          storage().addSentences({x});
          // Makes the new sentence available to later steps and to the history check.
          lib.sentenceIds.push_back(x->id);
          // The word's log entries stay behind: they still count for days and streaks although
          // their word is gone. Its id also stays in the list, so later steps can ask for a word
          // that does not exist.
          storage().words().deleteKey(gen.pick(lib.wordIds));
          break;
        }
        case 7: {  // a sentence record removed for good
          storage().sentences().deleteKey(gen.pick(lib.sentenceIds));
          break;
        }
        case 8: {  // an audio file deleted logically
          storage().deleteAudioFile(gen.pick(lib.fileIds));
          break;
        }
        case 9: {  // a large batch of log entries, as a sync pull brings them
          std::vector<std::pair<QString, Value>> batch;
          // More entries in one write than the 400 a generated library can have at most, so the
          // log at least doubles.
          for (int i = 0; i < 600; ++i) {
            auto h = std::make_shared<ReviewHistory>();
            h->itemType = QStringLiteral("sentence");
            h->itemId = gen.pick(lib.sentenceIds);
            h->reviewedAt = gen.instant(today);
            // Step and index make the key unique within the batch and between batches, and the "b"
            // keeps it apart from the plain numbers used by generate().
            h->id = ReviewLog::entryId(h->itemType, h->reviewedAt, h->itemId) + QStringLiteral("_b%1_%2").arg(step).arg(i);
            h->rating = QStringLiteral("good");
            h->groupId = gen.pick(lib.groups);
            batch.emplace_back(h->id, Value(h));
          }
          storage().reviewHistory().putAll(std::move(batch));
          break;
        }
        case 10: {  // time passes: hours, or over midnight
          // From 10 minutes to 30 hours with no write at all: items become due and today may
          // change, so figures that depend on the time must follow without a box telling them.
          _clock->set(AppDateUtils::now().addSeconds(gen.uniform(600, 30 * 3600)));
          break;
        }
        default: {  // a word deleted and a new group's word added
          storage().deleteWord(gen.pick(lib.wordIds));
          auto w = std::make_shared<Word>();
          w->word = QStringLiteral("new%1").arg(step);
          w->nextReview = gen.instant(today);
          w->interval = gen.interval();
          // This group is not in the library's list, so its words show up only in the figures for
          // all groups and must stay out of those for the others.
          w->groupId = QStringLiteral("g_new");
          storage().addWord(w);
          lib.wordIds.push_back(w->word);
          break;
        }
      }
      // Runs after every step, so a wrong figure is tied to the one operation named in the trace.
      compareAll(gen, lib);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace sonavi
