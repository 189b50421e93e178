/*
 * Seeds a test store with reviews, words, sentences and audio files at chosen local times and pins
 * the current time, so figures that depend on the day come out the same on each run. Tests first
 * move the clock if they need another day, then place records with day offsets through at(), which
 * counts from the clock's current day. The record builders fill an object, hand it to storage()
 * and return it.
 */
#pragma once

#include <QDate>
#include <memory>

#include "services/storage/storage_service.h"
#include "store/box.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"

namespace sonavi::test {

// A bound store with the clock fixed at a local time, and short ways to put
// records in.
class StatsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Created after the base set-up and released before the base tear-down, so the pinned time
    // lies wholly within the life of the store.
    _clock = std::make_unique<FixedClock>(DateTime::local(2024, 5, 15, 10, 30).toUtc());
  }
  void TearDown() override {
    _clock.reset();
    StoreTest::TearDown();
  }

  void setLocalNow(int y, int m, int d, int h = 10, int min = 30) { _clock->set(DateTime::local(y, m, d, h, min).toUtc()); }
  static QDate dateOf(const DateTime& localMidnight) {
    // Converting first matters for a UTC input, whose own date can differ from the local one.
    const DateTime l = localMidnight.toLocal();
    return QDate(l.year(), l.month(), l.day());
  }
  static DateTime midnight(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }
  QDate today() const { return dateOf(AppDateUtils::todayLocal()); }
  // A UTC instant at a local wall-clock time of the day `offset` days from today.
  DateTime at(int offset, int h, int m = 0, int s = 0) const {
    // Adds calendar days, not 24-hour spans, so the wall-clock hour holds across a clock change:
    // with today at 15 May, at(-1, 9) is 14 May 09:00 local.
    const QDate d = today().addDays(offset);
    return DateTime::local(d.year(), d.month(), d.day(), h, m, s).toUtc();
  }

  int _n = 0;
  std::shared_ptr<ReviewHistory> log(const DateTime& when, const QString& group = QStringLiteral("default"),
                                     const QString& itemType = QStringLiteral("word"),
                                     const QString& itemId = QStringLiteral("w"), bool deleted = false) {
    auto h = std::make_shared<ReviewHistory>();
    h->itemType = itemType;
    h->itemId = itemId;
    // The counter keeps ids apart when two reviews share item and millisecond.
    h->id = QStringLiteral("%1_%2_%3_%4").arg(itemType == QLatin1String("word") ? "wh" : "sh").arg(when.millis()).arg(itemId).arg(++_n);
    h->rating = QStringLiteral("good");
    h->reviewedAt = when;
    h->groupId = group;
    h->isDeleted = deleted;
    storage().addReviewHistory(h);
    return h;
  }
  std::shared_ptr<Word> word(const QString& text, std::int64_t interval, DateTime next,
                             const QString& group = QStringLiteral("default"), bool deleted = false) {
    auto w = std::make_shared<Word>();
    w->word = text;
    w->interval = interval;
    w->nextReview = next;
    w->groupId = group;
    w->isDeleted = deleted;
    storage().addWord(w);
    return w;
  }
  std::shared_ptr<Sentence> sentence(const QString& id, const QString& file, bool pooled, std::int64_t interval,
                                     std::optional<DateTime> next = std::nullopt,
                                     const QString& group = QStringLiteral("default"), bool deleted = false) {
    auto s = std::make_shared<Sentence>();
    s->id = id;
    s->audioFileId = file;
    s->inReviewPool = pooled;
    s->interval = interval;
    // Left empty, this stands for a sentence that was never scheduled.
    s->nextReview = next;
    s->groupId = group;
    s->isDeleted = deleted;
    storage().addSentences({s});
    return s;
  }
  std::shared_ptr<AudioFile> file(const QString& id, const QString& folder, std::int64_t sortOrder = 0,
                                  bool deleted = false) {
    auto f = std::make_shared<AudioFile>();
    f->id = id;
    f->folderId = folder;
    f->fileName = id + QStringLiteral(".mp3");
    // Files made at one clock setting tie on creation time, so sortOrder tells them apart.
    f->createdAt = AppDateUtils::now();
    f->sortOrder = sortOrder;
    f->isDeleted = deleted;
    storage().addAudioFile(f);
    return f;
  }

  std::unique_ptr<FixedClock> _clock;
};

}  // namespace sonavi::test
