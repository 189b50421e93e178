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

bool inGroup(const QString& g, const Group& want) { return !want || g == *want; }

DateTime localDay(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }
QDate dateOf(const DateTime& t) { return QDate(t.year(), t.month(), t.day()); }

// The rules, read literally.
class Reference {
 public:
  std::vector<std::shared_ptr<ReviewHistory>> logs;
  std::vector<std::shared_ptr<Word>> words;
  std::vector<std::shared_ptr<Sentence>> sentences;
  std::vector<std::shared_ptr<AudioFile>> files;

  // The local date of an instant. Memoised per record only to keep the run
  // short; the value is AppDateUtils.toLocalDate itself.
  DateTime localDateOf(const DateTime& t) {
    auto it = _local.find(t.micros);
    if (it != _local.end()) return it->second;
    const DateTime d = AppDateUtils::toLocalDate(t);
    _local.emplace(t.micros, d);
    return d;
  }

  // An instant belongs to day D when its local date is D's date.
  std::int64_t reviewCountByDate(const DateTime& date, const Group& g) {
    const DateTime day = DateTime::local(date.year(), date.month(), date.day());
    std::int64_t n = 0;
    for (const auto& h : logs) {
      if (!h->isDeleted && inGroup(h->groupId, g) && localDateOf(h->reviewedAt) == day) ++n;
    }
    return n;
  }

  std::int64_t streak(const Group& g) {
    DateTime day = AppDateUtils::todayLocal();
    auto previous = [](const DateTime& d) { return localDay(dateOf(d).addDays(-1)); };
    if (reviewCountByDate(day, g) == 0) day = previous(day);
    std::int64_t n = 0;
    while (reviewCountByDate(day, g) > 0) {
      ++n;
      day = previous(day);
    }
    return n;
  }

  std::int64_t dueCount(const Group& g) {
    std::vector<std::shared_ptr<Word>> groupWords;
    for (const auto& w : words) {
      if (!w->isDeleted && inGroup(w->groupId, g)) groupWords.push_back(w);
    }
    std::int64_t n = static_cast<std::int64_t>(ReviewAlgorithm::getDueWords(groupWords).size());
    const DateTime now = AppDateUtils::now();
    for (const auto& s : sentences) {
      if (s->isDeleted || !inGroup(s->groupId, g)) continue;
      if ((s->inReviewPool && !s->nextReview) || (s->nextReview && s->nextReview->isBefore(now))) ++n;
    }
    return n;
  }

  Dist distribution(const QString& type, const Group& g) {
    Dist d;
    auto put = [&](std::int64_t i, bool isNew) {
      if (isNew) ++d.newCount;
      else if (i == 1) ++d.learning;
      else if (i >= 2 && i <= 21) ++d.young;
      else if (i >= 22) ++d.mature;
    };
    if (type == QLatin1String("word")) {
      for (const auto& w : words) {
        if (!w->isDeleted && inGroup(w->groupId, g)) put(w->interval, w->interval == 0);
      }
    } else {
      for (const auto& s : sentences) {
        if (!s->isDeleted && inGroup(s->groupId, g)) put(s->inReviewPool ? s->interval : 0, !s->inReviewPool);
      }
    }
    return d;
  }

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
    const QDate first = dateOf(AppDateUtils::todayLocal()).addDays(-days + 1);
    for (int i = 0; i < days; ++i) out.push_back({localDay(first.addDays(i)), 0});
    for (const auto& h : logs) {
      if (h->isDeleted || !inGroup(h->groupId, g)) continue;
      for (auto& key : out) {
        if (localDateOf(h->reviewedAt) == key.date) ++key.count;
      }
    }
    return out;
  }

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
      if (s->inReviewPool) ++st.reviewedSentences;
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

  StorageService::AudioFileStats fileStats(const QString& fileId) {
    StorageService::AudioFileStats st;
    std::vector<QString> pooled;
    std::int64_t mature = 0;
    for (const auto& s : sentences) {
      if (s->isDeleted || s->audioFileId != fileId) continue;
      ++st.sentenceCount;
      if (s->inReviewPool) {
        ++st.reviewedCount;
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
    st.masteryRate = st.reviewedCount >= 1 ? static_cast<double>(mature) / static_cast<double>(st.reviewedCount) : 0.0;
    return st;
  }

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
  explicit Generator(unsigned seed) : _rng(seed) {}

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }
  bool chance(double p) { return std::bernoulli_distribution(p)(_rng); }
  template <typename T>
  const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(uniform(0, static_cast<int>(v.size()) - 1))]; }

  // "Now": a local time close to midnight at the end of a month.
  DateTime now() {
    static const std::vector<QDate> monthEnds = {{2024, 1, 31}, {2024, 2, 29}, {2024, 3, 31}, {2024, 4, 30},
                                                 {2023, 12, 31}, {2024, 10, 31}, {2026, 10, 31}, {2025, 2, 28},
                                                 {2024, 6, 30},  {2024, 11, 30}};
    const QDate d = pick(monthEnds).addDays(uniform(0, 1));
    const DateTime midnight = DateTime::local(d.year(), d.month(), d.day());
    return midnight.addSeconds(uniform(-3600, 3600)).addMicros(uniform(0, 999999)).toUtc();
  }

  // An instant on a day near today, often within an hour of a midnight and
  // sometimes exactly on it or a microsecond off.
  DateTime instant(const QDate& today) {
    int offset;
    const int r = uniform(0, 9);
    if (r < 5) offset = uniform(-12, 8);
    else if (r < 8) offset = uniform(-100, -12);
    else offset = uniform(-400, -100);
    const QDate d = today.addDays(offset);
    const DateTime midnight = DateTime::local(d.year(), d.month(), d.day());
    switch (uniform(0, 5)) {
      case 0: return midnight.addMicros(uniform(-1, 1)).toUtc();
      case 1:
      case 2: return midnight.addSeconds(uniform(-3600, 3600)).toUtc();
      default: return midnight.addSeconds(uniform(0, 86399)).addMicros(uniform(0, 999999)).toUtc();
    }
  }

  std::int64_t interval() {
    static const std::vector<std::int64_t> values = {-1, 0, 1, 1, 2, 5, 21, 22, 23, 100};
    return pick(values);
  }

 private:
  std::mt19937 _rng;
};

class CrossCheck : public test::StatsTest {};

TEST_F(CrossCheck, FastFiguresEqualTheLiteralRules) {
  const std::vector<QString> groups = {QStringLiteral("default"), QStringLiteral("g1"), QStringLiteral("g2")};
  const std::vector<QString> folders = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                        QStringLiteral("D")};
  const int kSeeds = 120;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Generator gen(static_cast<unsigned>(seed));
    _clock->set(gen.now());
    const QDate today = dateOf(AppDateUtils::todayLocal());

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
    fileIds.push_back(QStringLiteral("f_missing"));

    batch = {};
    std::vector<QString> sentenceIds;
    const int sentenceCount = gen.uniform(20, 150);
    for (int i = 0; i < sentenceCount; ++i) {
      auto s = std::make_shared<Sentence>();
      s->id = QStringLiteral("s_%1").arg(i);
      s->audioFileId = gen.chance(0.05) ? QStringLiteral("f_missing") : gen.pick(fileIds);
      s->inReviewPool = gen.chance(0.6);
      s->interval = gen.interval();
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
      h->itemId = gen.chance(0.05) ? QStringLiteral("missing") : gen.pick(isWord ? wordIds : sentenceIds);
      h->reviewedAt = gen.chance(0.3) ? DateTime::local(today.year(), today.month(), today.day())
                                            .addDays(-gen.uniform(0, 15))
                                            .addSeconds(gen.uniform(0, 86399))
                                            .toUtc()
                                      : gen.instant(today);
      h->id = ReviewLog::entryId(h->itemType, h->reviewedAt, h->itemId) + QStringLiteral("_%1").arg(i);
      h->rating = QStringLiteral("good");
      h->groupId = gen.pick(groups);
      h->isDeleted = gen.chance(0.1);
      batch.emplace_back(h->id, Value(h));
    }
    storage().reviewHistory().putAll(std::move(batch));

    Reference ref;
    ref.logs = storage().reviewHistory().objects<ReviewHistory>();
    ref.words = storage().words().objects<Word>();
    ref.sentences = storage().sentences().objects<Sentence>();
    ref.files = storage().audioFiles().objects<AudioFile>();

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
      for (const char* type : {"word", "sentence"}) {
        ASSERT_EQ(storage().getMemoryStateDistribution(QString::fromLatin1(type), g),
                  ref.distribution(QString::fromLatin1(type), g))
            << type;
      }
      ASSERT_EQ(storage().getReviewPrediction(g), ref.prediction(g));
      for (int days : {1, 90, 365}) ASSERT_EQ(storage().getHeatmapData(days, g), ref.heatmap(days, g)) << days;
    }
    for (const auto& f : folders) ASSERT_EQ(storage().getFolderStats(f), ref.folderStats(f)) << f.toStdString();
    ASSERT_EQ(storage().getFolderStats(QStringLiteral("Z")), ref.folderStats(QStringLiteral("Z")));
    for (const auto& f : fileIds) ASSERT_EQ(storage().getAudioFileStats(f), ref.fileStats(f)) << f.toStdString();
    for (const auto& g : groups) ASSERT_EQ(storage().getGroupStats(g), ref.groupStats(g));
    for (int i = 0; i < 5; ++i) {
      const bool isWord = i % 2 == 0;
      const QString type = isWord ? QStringLiteral("word") : QStringLiteral("sentence");
      const QString item = gen.pick(isWord ? wordIds : sentenceIds);
      std::vector<QString> fast;
      for (const auto& h : storage().getReviewHistoryByItem(type, item)) fast.push_back(h->id);
      ASSERT_EQ(fast, ref.historyIds(type, item)) << item.toStdString();
    }
  }
}

}  // namespace
}  // namespace sonavi
