// The box store against SQLite holding the same records, on a large library:
// (a) opening every box vs loading every row into the same record objects,
// (b) 10,000 single-record puts vs 10,000 autocommit upserts,
// (c) resident memory after opening vs the size of the box files.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "models/record_adapters.h"
#include "process_counters.h"
#include "store/box_store.h"
#include "store/frame_codec.h"
#include "store/slot_index.h"
#include "store/type_registry.h"

using namespace sonavi;

namespace {

// Builds one generated library twice, as box files and as SQLite tables, then measures both and
// prints the ratios. main has writeLibrary make the two copies when no database file exists yet,
// calls measureMemory, and then runs the registered benchmarks. RatioReporter and the benchmark
// bodies leave their results in globals that main reads for its closing lines. The benchmarks
// share the files on disk, so the two that write to them are registered last. Each store is set up
// in the same order: init, registerRecordAdapters, then opening boxes.
constexpr int kFolders = 50;
constexpr int kAudioFiles = 500;
constexpr int kSentences = 100000;
constexpr int kWords = 20000;
constexpr int kReviews = 300000;
constexpr int kPuts = 10000;

const char* kBoxes[] = {"folders", "audio_files", "sentences", "words", "review_history"};

// Created at the first call and the same directory from then on; the static's destructor removes
// it at a normal exit. With SONAVI_BENCH_DIR set, baseDir never calls this and no temporary
// directory is made.
QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}
// SONAVI_BENCH_DIR keeps the generated library between runs (for profiling).
QString baseDir() {
  const QString kept = qEnvironmentVariable("SONAVI_BENCH_DIR");
  return kept.isEmpty() ? workDir().path() : kept;
}
QString boxDir() { return QDir(baseDir()).filePath("boxes"); }
std::string dbPath() { return QDir(baseDir()).filePath("library.sqlite").toStdString(); }

// Takes the resident size in kB from Linux's /proc/self/status: for "VmRSS:   5120 kB" substr(6)
// leaves the number and its unit, and stol skips the blanks and stops at the unit, giving 5120.
// Without such a line the result is 0.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::abort();
  }
}

sqlite3* openDb() {
  sqlite3* db = nullptr;
  sqlite3_open(dbPath().c_str(), &db);
  // WAL mode is kept in the database file, but synchronous belongs to the connection and has to be
  // set at each open. With NORMAL in WAL mode a commit does not wait for a sync of the log, which
  // shapes the cost of the autocommit upserts.
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  return db;
}

QString englishText(std::mt19937& r) {
  static const char* words[] = {"the", "listening", "practice", "sentence", "today", "we", "will", "talk", "about",
                                "weather", "and", "music", "in", "London", "every", "morning"};
  QString s;
  // 8 to 15 words: a space follows each but the last, which gets the full stop. The % 16 below has
  // to equal the number of entries in words.
  const int n = 8 + static_cast<int>(r() % 8);
  for (int i = 0; i < n; ++i) s += QString::fromLatin1(words[r() % 16]) + (i + 1 < n ? " " : ".");
  return s;
}

QString chineseText(std::mt19937& r) {
  static const QString chars = QStringLiteral("我们今天讨论伦敦的天气和音乐每天早上练习听力句子");
  QString s;
  // 8 to 19 characters, each a single UTF-16 unit, so indexing never splits one. With the closing
  // mark that makes 27 to 60 bytes in UTF-8, at three bytes each.
  const int n = 8 + static_cast<int>(r() % 12);
  for (int i = 0; i < n; ++i) s += chars[static_cast<qsizetype>(r() % chars.size())];
  return s + QStringLiteral("。");
}

struct Library {
  std::vector<std::shared_ptr<Folder>> folders;
  std::vector<std::shared_ptr<AudioFile>> files;
  std::vector<std::shared_ptr<Sentence>> sentences;
  std::vector<std::shared_ptr<Word>> words;
  std::vector<std::shared_ptr<ReviewHistory>> reviews;
};

Library generate() {
  // The fixed seed makes the sentence texts the same at each run; folder and file ids come from
  // createUuid and differ each time.
  std::mt19937 r(7);
  Library lib;
  const DateTime base = DateTime::utc(2024, 1, 1);
  for (int i = 0; i < kFolders; ++i) {
    auto f = std::make_shared<Folder>();
    f->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    f->name = QStringLiteral("听力文件夹 %1").arg(i);
    f->createdAt = base.addSeconds(i * 60);
    f->sortOrder = i;
    lib.folders.push_back(f);
  }
  for (int i = 0; i < kAudioFiles; ++i) {
    auto a = std::make_shared<AudioFile>();
    a->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Files go round the folders, ten to each: file 120 lands in folder 20, and its sortOrder of
    // 120 / 50 = 2 makes it third there.
    a->folderId = lib.folders[static_cast<std::size_t>(i % kFolders)]->id;
    a->fileName = QStringLiteral("第%1课 Lesson %1.mp3").arg(i);
    a->filePath = QStringLiteral("/home/user/.local/share/Sonavi/sync/听力文件夹/") + a->fileName;
    a->duration = 60 + i;
    a->createdAt = base.addSeconds(i);
    a->isProcessed = true;
    a->sortOrder = i / kFolders;
    lib.files.push_back(a);
  }
  for (int i = 0; i < kSentences; ++i) {
    auto s = std::make_shared<Sentence>();
    s->id = QStringLiteral("s_%1_%2").arg(1704067200000LL + i).arg(i % 97);
    s->audioFileId = lib.files[static_cast<std::size_t>(i % kAudioFiles)]->id;
    s->startTime = i * 2500.0;
    s->endTime = i * 2500.0 + 2300.0;
    s->englishText = englishText(r);
    s->chineseText = chineseText(r);
    // One sentence in five, 20,000 in all, is in the review pool. Only those get a nextReview; for
    // the others the optional stays empty and becomes NULL in SQLite.
    s->inReviewPool = i % 5 == 0;
    if (s->inReviewPool) s->nextReview = base.addDays(i % 30);
    lib.sentences.push_back(s);
  }
  for (int i = 0; i < kWords; ++i) {
    auto w = std::make_shared<Word>();
    w->word = QStringLiteral("word%1").arg(i);
    w->meaning = QStringLiteral("n. 单词；词语 %1").arg(i);
    w->nextReview = base.addDays(i % 40);
    w->interval = i % 30;
    w->easeFactor = 2.5;
    w->groupId = QStringLiteral("default");
    lib.words.push_back(w);
  }
  for (int i = 0; i < kReviews; ++i) {
    auto h = std::make_shared<ReviewHistory>();
    // Even entries review words, odd ones sentences. As kWords and kSentences are even, the modulo
    // keeps the parity: 150,000 word reviews fall on the 10,000 even words, 15 each, and the
    // others on the 50,000 odd sentences, 3 each.
    const bool word = i % 2 == 0;
    const QString item = word ? lib.words[static_cast<std::size_t>(i % kWords)]->word
                              : lib.sentences[static_cast<std::size_t>(i % kSentences)]->id;
    // 97 seconds between entries gives each its own millisecond value, so the ids built from it do
    // not collide.
    const DateTime at = base.addSeconds(i * 97LL);
    h->id = QStringLiteral("%1%2_%3").arg(word ? "wh_" : "sh_").arg(at.millis()).arg(item);
    h->itemType = word ? QStringLiteral("word") : QStringLiteral("sentence");
    h->itemId = item;
    h->rating = QStringLiteral("good");
    h->reviewedAt = at;
    h->intervalBefore = 1;
    h->intervalAfter = 3;
    h->easeFactorBefore = 2.5;
    h->easeFactorAfter = 2.6;
    h->groupId = QStringLiteral("default");
    lib.reviews.push_back(h);
  }
  return lib;
}

// Puts fresh copies, so the box gets objects of its own and those in the Library stay as generated
// for the SQLite inserts. exchange hands a full batch over and leaves an empty vector to go on
// with. 100,000 sentences make exactly 20 batches and nothing for the last call; 50 folders go out
// in that last call alone.
template <typename T, typename KeyOf>
void putAllInChunks(Box* box, const std::vector<std::shared_ptr<T>>& records, KeyOf key) {
  std::vector<std::pair<QString, Value>> batch;
  for (const auto& r : records) {
    batch.emplace_back(key(*r), Value(std::make_shared<T>(*r)));
    if (batch.size() == 5000) box->putAll(std::exchange(batch, {}));
  }
  if (!batch.empty()) box->putAll(std::move(batch));
}

std::int64_t us(const DateTime& t) { return t.micros; }

// The store has a block of its own, so it is closed and destroyed before the SQLite work begins.
// The inserts bind by position, and loadAllRows and BM_SqliteSingleUpserts rely on the same column
// order, so a change to a table has to be made in all of them.
void writeLibrary() {
  Library lib = generate();
  {
    BoxStore store;
    store.init(boxDir());
    registerRecordAdapters(store.registry());
    putAllInChunks(store.openBox("folders"), lib.folders, [](const Folder& f) { return f.id; });
    putAllInChunks(store.openBox("audio_files"), lib.files, [](const AudioFile& f) { return f.id; });
    putAllInChunks(store.openBox("sentences"), lib.sentences, [](const Sentence& s) { return s.id; });
    putAllInChunks(store.openBox("words"), lib.words, [](const Word& w) { return w.word; });
    putAllInChunks(store.openBox("review_history"), lib.reviews, [](const ReviewHistory& h) { return h.id; });
    store.close();
  }
  sqlite3* db = openDb();
  exec(db,
       "CREATE TABLE folders(id TEXT PRIMARY KEY, name TEXT, createdAt INTEGER, sortOrder INTEGER, updatedAt INTEGER, isDeleted INTEGER);"
       "CREATE TABLE audio_files(id TEXT PRIMARY KEY, folderId TEXT, filePath TEXT, fileName TEXT, duration INTEGER, createdAt INTEGER, isProcessed INTEGER, storageType INTEGER, updatedAt INTEGER, isDeleted INTEGER, objectKey TEXT, sortOrder INTEGER);"
       "CREATE TABLE sentences(id TEXT PRIMARY KEY, audioFileId TEXT, startTime REAL, endTime REAL, englishText TEXT, chineseText TEXT, inReviewPool INTEGER, interval INTEGER, easeFactor REAL, nextReview INTEGER, updatedAt INTEGER, isDeleted INTEGER, groupId TEXT);"
       "CREATE TABLE words(word TEXT PRIMARY KEY, meaning TEXT, nextReview INTEGER, interval INTEGER, easeFactor REAL, updatedAt INTEGER, isDeleted INTEGER, groupId TEXT);"
       "CREATE TABLE review_history(id TEXT PRIMARY KEY, itemType TEXT, itemId TEXT, rating TEXT, reviewedAt INTEGER, intervalBefore INTEGER, intervalAfter INTEGER, easeFactorBefore REAL, easeFactorAfter REAL, updatedAt INTEGER, isDeleted INTEGER, groupId TEXT);");
  // One transaction around all 420,550 inserts; without it each would commit by itself.
  exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  // Captures st by reference, so it binds to whichever statement is prepared at the moment.
  // SQLITE_TRANSIENT makes SQLite copy the bytes, needed since u is gone when the lambda returns.
  // Parameters count from 1, while the columns read by col and time count from 0.
  auto text = [&](int i, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
  };
  sqlite3_prepare_v2(db, "INSERT INTO folders VALUES(?,?,?,?,?,?)", -1, &st, nullptr);
  for (const auto& f : lib.folders) {
    text(1, f->id); text(2, f->name); sqlite3_bind_int64(st, 3, us(f->createdAt)); sqlite3_bind_int64(st, 4, f->sortOrder);
    sqlite3_bind_int64(st, 5, us(f->updatedAt)); sqlite3_bind_int(st, 6, f->isDeleted);
    // The reset is needed before the next row can be bound. It keeps the old bindings, which is
    // why each row binds every parameter, nulls included.
    sqlite3_step(st); sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO audio_files VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (const auto& a : lib.files) {
    text(1, a->id); text(2, a->folderId); text(3, a->filePath); text(4, a->fileName); sqlite3_bind_int64(st, 5, a->duration);
    sqlite3_bind_int64(st, 6, us(a->createdAt)); sqlite3_bind_int(st, 7, a->isProcessed); sqlite3_bind_int(st, 8, static_cast<int>(a->storageType));
    sqlite3_bind_int64(st, 9, us(a->updatedAt)); sqlite3_bind_int(st, 10, a->isDeleted); sqlite3_bind_null(st, 11); sqlite3_bind_int64(st, 12, a->sortOrder);
    sqlite3_step(st); sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO sentences VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (const auto& s : lib.sentences) {
    text(1, s->id); text(2, s->audioFileId); sqlite3_bind_double(st, 3, s->startTime); sqlite3_bind_double(st, 4, s->endTime);
    text(5, s->englishText); text(6, s->chineseText); sqlite3_bind_int(st, 7, s->inReviewPool); sqlite3_bind_int64(st, 8, s->interval);
    sqlite3_bind_double(st, 9, s->easeFactor);
    if (s->nextReview) sqlite3_bind_int64(st, 10, us(*s->nextReview)); else sqlite3_bind_null(st, 10);
    sqlite3_bind_int64(st, 11, us(s->updatedAt)); sqlite3_bind_int(st, 12, s->isDeleted); text(13, s->groupId);
    sqlite3_step(st); sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO words VALUES(?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (const auto& w : lib.words) {
    // Dereferencing meaning relies on generate setting it for every word.
    text(1, w->word); text(2, *w->meaning); sqlite3_bind_int64(st, 3, us(w->nextReview)); sqlite3_bind_int64(st, 4, w->interval);
    sqlite3_bind_double(st, 5, w->easeFactor); sqlite3_bind_int64(st, 6, us(w->updatedAt)); sqlite3_bind_int(st, 7, w->isDeleted); text(8, w->groupId);
    sqlite3_step(st); sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "INSERT INTO review_history VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (const auto& h : lib.reviews) {
    text(1, h->id); text(2, h->itemType); text(3, h->itemId); text(4, h->rating); sqlite3_bind_int64(st, 5, us(h->reviewedAt));
    sqlite3_bind_int64(st, 6, h->intervalBefore); sqlite3_bind_int64(st, 7, h->intervalAfter); sqlite3_bind_double(st, 8, h->easeFactorBefore);
    sqlite3_bind_double(st, 9, h->easeFactorAfter); sqlite3_bind_int64(st, 10, us(h->updatedAt)); sqlite3_bind_int(st, 11, h->isDeleted); text(12, h->groupId);
    sqlite3_step(st); sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  // Moves the log's content into the database file and cuts the log to zero length, so later reads
  // come from the main file.
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
}

// Copies the text at once, as SQLite's pointer does not outlive the next step or finalize. A NULL
// column gives a null QString, which also counts as empty; where the difference matters, the
// caller asks sqlite3_column_type first.
QString col(sqlite3_stmt* st, int i) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}
DateTime time(sqlite3_stmt* st, int i) { return DateTime::fromMicros(sqlite3_column_int64(st, i)); }

// Every row of every table into the same record objects the boxes hold.
std::size_t loadAllRows(sqlite3* db, std::vector<std::shared_ptr<StoredObject>>& out) {
  sqlite3_stmt* st = nullptr;
  // SELECT * returns the columns in the order of CREATE TABLE, so the indexes below are those
  // positions counted from 0. The method's result is the size of out, which equals the rows loaded
  // only if out came in empty.
  sqlite3_prepare_v2(db, "SELECT * FROM folders", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto f = std::make_shared<Folder>();
    f->id = col(st, 0); f->name = col(st, 1); f->createdAt = time(st, 2); f->sortOrder = sqlite3_column_int64(st, 3);
    f->updatedAt = time(st, 4); f->isDeleted = sqlite3_column_int(st, 5);
    out.push_back(f);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT * FROM audio_files", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto a = std::make_shared<AudioFile>();
    a->id = col(st, 0); a->folderId = col(st, 1); a->filePath = col(st, 2); a->fileName = col(st, 3);
    a->duration = sqlite3_column_int64(st, 4); a->createdAt = time(st, 5); a->isProcessed = sqlite3_column_int(st, 6);
    a->storageType = static_cast<StorageType>(sqlite3_column_int(st, 7)); a->updatedAt = time(st, 8);
    a->isDeleted = sqlite3_column_int(st, 9);
    // Left unset for NULL, so a missing key stays apart from an empty one; writeLibrary stores
    // NULL here for every file.
    if (sqlite3_column_type(st, 10) != SQLITE_NULL) a->objectKey = col(st, 10);
    a->sortOrder = sqlite3_column_int64(st, 11);
    out.push_back(a);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT * FROM sentences", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto s = std::make_shared<Sentence>();
    s->id = col(st, 0); s->audioFileId = col(st, 1); s->startTime = sqlite3_column_double(st, 2); s->endTime = sqlite3_column_double(st, 3);
    s->englishText = col(st, 4); s->chineseText = col(st, 5); s->inReviewPool = sqlite3_column_int(st, 6);
    s->interval = sqlite3_column_int64(st, 7); s->easeFactor = sqlite3_column_double(st, 8);
    if (sqlite3_column_type(st, 9) != SQLITE_NULL) s->nextReview = time(st, 9);
    s->updatedAt = time(st, 10); s->isDeleted = sqlite3_column_int(st, 11); s->groupId = col(st, 12);
    out.push_back(s);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT * FROM words", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto w = std::make_shared<Word>();
    w->word = col(st, 0); w->meaning = col(st, 1); w->nextReview = time(st, 2); w->interval = sqlite3_column_int64(st, 3);
    w->easeFactor = sqlite3_column_double(st, 4); w->updatedAt = time(st, 5); w->isDeleted = sqlite3_column_int(st, 6); w->groupId = col(st, 7);
    out.push_back(w);
  }
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "SELECT * FROM review_history", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto h = std::make_shared<ReviewHistory>();
    h->id = col(st, 0); h->itemType = col(st, 1); h->itemId = col(st, 2); h->rating = col(st, 3); h->reviewedAt = time(st, 4);
    h->intervalBefore = sqlite3_column_int64(st, 5); h->intervalAfter = sqlite3_column_int64(st, 6);
    h->easeFactorBefore = sqlite3_column_double(st, 7); h->easeFactorAfter = sqlite3_column_double(st, 8);
    h->updatedAt = time(st, 9); h->isDeleted = sqlite3_column_int(st, 10); h->groupId = col(st, 11);
    out.push_back(h);
  }
  sqlite3_finalize(st);
  return out.size();
}

// Milliseconds per iteration, set by RatioReporter. A benchmark left out by a filter stays at 0,
// so a printed ratio has meaning only when both of its sides ran.
double gOpenBoxes = 0, gLoadRows = 0, gPutBoxes = 0, gPutSqlite = 0;
// Allocations and page faults of the last run of each open, and its entries.
sonavi::bench::Counters gOpenCost, gLoadCost;
std::size_t gEntries = 0;

// Each iteration sets up a new store on the existing files, opens the boxes and sums their
// lengths; reading the counters and closing the store happen while the clock is paused. gOpenCost
// and gEntries are overwritten each time, so the last iteration's values are printed.
void BM_OpenAllBoxes(benchmark::State& state) {
  QStringList names;
  for (const char* name : kBoxes) names << QString::fromLatin1(name);
  for (auto _ : state) {
    const sonavi::bench::Counters before = sonavi::bench::Counters::now();
    BoxStore store;
    store.init(boxDir());
    registerRecordAdapters(store.registry());
    // As the application opens them: all at once.
    for (const std::exception_ptr& failure : store.openBoxes(names)) {
      // A null pointer stands for no failure. The first real one is thrown on, and as nothing here
      // catches it, the run ends instead of timing a partial library.
      if (failure) std::rethrow_exception(failure);
    }
    std::size_t n = 0;
    for (const QString& name : names) n += store.box(name)->length();
    benchmark::DoNotOptimize(n);
    state.PauseTiming();
    gOpenCost = sonavi::bench::Counters::now() - before;
    gEntries = n;
    store.close();
    state.ResumeTiming();
  }
}

// The connection is opened once, outside the timed loop, and each iteration builds every record
// anew. clear destroys the records while the clock is paused, so freeing them is not counted as
// loading.
void BM_SqliteLoadAllRows(benchmark::State& state) {
  sqlite3* db = openDb();
  for (auto _ : state) {
    const sonavi::bench::Counters before = sonavi::bench::Counters::now();
    std::vector<std::shared_ptr<StoredObject>> records;
    // Room for all 420,550 pointers at once, so growing the vector adds no allocations or moves to
    // the loading cost.
    records.reserve(kFolders + kAudioFiles + kSentences + kWords + kReviews);
    benchmark::DoNotOptimize(loadAllRows(db, records));
    state.PauseTiming();
    gLoadCost = sonavi::bench::Counters::now() - before;
    records.clear();
    state.ResumeTiming();
  }
  sqlite3_close(db);
}

// Opening the box and fetching its sentences come before the loop and are not timed. The time
// covers the change of two fields, the clock reading and save() for each record, one at a time.
// The changes stay in the library if its directory is kept.
void BM_BoxSinglePuts(benchmark::State& state) {
  BoxStore store;
  store.init(boxDir());
  registerRecordAdapters(store.registry());
  Box* box = store.openBox("sentences");
  std::vector<std::shared_ptr<Sentence>> sentences = box->objects<Sentence>();
  // Runs on across iterations, so they take different records: 30,000 puts do not reach the end of
  // the 100,000 sentences. The modulo needs at least one sentence.
  std::size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPuts; ++i) {
      auto& s = sentences[next++ % sentences.size()];
      s->interval += 1;
      s->updatedAt = AppDateUtils::now();
      s->save();
    }
  }
  store.close();
}

// Each INSERT OR REPLACE runs outside BEGIN, so SQLite commits after every one; a transaction
// around the loop would change what is measured. The statement is prepared once and reused.
void BM_SqliteSingleUpserts(benchmark::State& state) {
  sqlite3* db = openDb();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO sentences VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  std::mt19937 r(3);
  std::vector<std::shared_ptr<StoredObject>> rows;
  {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM sentences LIMIT 20000", -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) {
      auto s = std::make_shared<Sentence>();
      s->id = col(q, 0); s->audioFileId = col(q, 1); s->englishText = col(q, 4); s->chineseText = col(q, 5);
      rows.push_back(s);
    }
    sqlite3_finalize(q);
  }
  // Counts over all iterations: the third one starts at 20,000, which wraps to row 0 and upserts
  // the first 10,000 rows a second time.
  std::size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPuts; ++i) {
      // The cast holds because the loop above puts nothing but Sentence objects into rows.
      auto s = std::static_pointer_cast<Sentence>(rows[next++ % rows.size()]);
      s->interval += 1;
      s->updatedAt = AppDateUtils::now();
      const QByteArray id = s->id.toUtf8(), audio = s->audioFileId.toUtf8(), en = s->englishText.toUtf8(),
                       zh = s->chineseText.toUtf8(), group = s->groupId.toUtf8();
      sqlite3_bind_text(st, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, audio.constData(), static_cast<int>(audio.size()), SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 3, s->startTime);
      sqlite3_bind_double(st, 4, s->endTime);
      sqlite3_bind_text(st, 5, en.constData(), static_cast<int>(en.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 6, zh.constData(), static_cast<int>(zh.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 7, s->inReviewPool);
      sqlite3_bind_int64(st, 8, s->interval);
      sqlite3_bind_double(st, 9, s->easeFactor);
      sqlite3_bind_null(st, 10);
      sqlite3_bind_int64(st, 11, s->updatedAt.micros);
      sqlite3_bind_int(st, 12, s->isDeleted);
      sqlite3_bind_text(st, 13, group.constData(), static_cast<int>(group.size()), SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Collects the mean real time of each benchmark for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // GetAdjustedRealTime is in the run's own unit. Milliseconds pass through and anything else
      // is taken for nanoseconds, so 2,500,000 becomes 2.5; a benchmark registered in another unit
      // would need its own factor.
      const double ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1.0 : 1e-6);
      const std::string name = run.benchmark_name();
      // Compared by prefix because the library adds to the name, as in
      // BM_OpenAllBoxes/iterations:3.
      if (name.rfind("BM_OpenAllBoxes", 0) == 0) gOpenBoxes = ms;
      if (name.rfind("BM_SqliteLoadAllRows", 0) == 0) gLoadRows = ms;
      if (name.rfind("BM_BoxSinglePuts", 0) == 0) gPutBoxes = ms;
      if (name.rfind("BM_SqliteSingleUpserts", 0) == 0) gPutSqlite = ms;
    }
  }
};

// Measures resident growth in three states: boxes opened, all values held, all values released.
// Each is taken against the same before, so the later figures include the earlier growth.
// malloc_trim hands freed heap pages back to the system; without it memory already freed, such as
// the Library of writeLibrary, could still count as resident.
void measureMemory() {
  malloc_trim(0);
  const long before = residentKb();
  BoxStore store;
  store.init(boxDir());
  registerRecordAdapters(store.registry());
  std::size_t entries = 0;
  std::printf("\nmemory by box (resident growth while it opens, per live entry; file bytes per entry):\n");
  for (const char* name : kBoxes) {
    malloc_trim(0);
    const long boxBefore = residentKb();
    const sonavi::bench::Counters costBefore = sonavi::bench::Counters::now();
    // Boxes are opened one by one here, not through openBoxes, so that the growth and the counters
    // between two readings belong to this box.
    const std::size_t n = store.openBox(QString::fromLatin1(name))->length();
    const sonavi::bench::Counters cost = sonavi::bench::Counters::now() - costBefore;
    malloc_trim(0);
    const long boxAfter = residentKb();
    const qint64 file = QFileInfo(store.boxPath(QString::fromLatin1(name))).size();
    entries += n;
    // An empty box gives 0 and so prints zeros instead of dividing by zero. Below, kB are turned
    // into bytes: a growth of 30,000 kB over 300,000 entries would print 102 bytes/entry.
    const double per = n ? 1.0 / static_cast<double>(n) : 0.0;
    std::printf("  %-16s %7zu entries %8.0f bytes/entry in memory %6.0f bytes/entry on disk %6.2f allocations/entry %6.3f page faults/entry\n",
                name, n, (boxAfter - boxBefore) * 1024.0 * per, static_cast<double>(file) * per,
                static_cast<double>(cost.allocations) * per, static_cast<double>(cost.pageFaults) * per);
  }
  malloc_trim(0);
  const long after = residentKb();
  qint64 fileBytes = 0;
  for (const char* name : kBoxes) fileBytes += QFileInfo(store.boxPath(QString::fromLatin1(name))).size();
  const double residentMb = (after - before) / 1024.0;
  const double filesMb = fileBytes / (1024.0 * 1024.0);
  std::printf("\n(c) memory: %zu entries, box files %.1f MB, resident growth after open %.1f MB, ratio %.2fx (goal <= 1.5x)\n",
              entries, filesMb, residentMb, residentMb / filesMb);
  // Values are built on their first read, and the box keeps a record only
  // while someone holds it: after every value is read and let go, the box
  // holds its bytes and the weak references; while a caller holds every one,
  // the records come on top.
  std::size_t built = 0;
  {
    // The block limits the life of held: inside it the vectors keep all values alive for the first
    // reading, after it they are gone for the second. built is declared outside because both lines
    // print it.
    std::vector<std::vector<Value>> held;
    for (const char* name : kBoxes) {
      held.push_back(store.box(QString::fromLatin1(name))->values());
      built += held.back().size();
    }
    malloc_trim(0);
    const double heldMb = (residentKb() - before) / 1024.0;
    std::printf("    while a caller holds every one of the %zu values: resident growth %.1f MB, ratio %.2fx\n", built,
                heldMb, heldMb / filesMb);
  }
  malloc_trim(0);
  const double allMb = (residentKb() - before) / 1024.0;
  std::printf("    after reading every one of the %zu values: resident growth %.1f MB, ratio %.2fx (goal <= 2.2x)\n", built, allMb,
              allMb / filesMb);
  store.close();
}

}  // namespace

// The open's scan of one box file, from bytes already in memory: every
// frame's checksum and value checked, the live frames gathered in key order.
QByteArray boxBytes(const char* box) {
  QFile f(QDir(boxDir()).filePath(QString::fromLatin1(box) + QStringLiteral(".box")));
  if (!f.open(QIODevice::ReadOnly)) std::abort();
  return f.readAll();
}

// The file is read and the adapters are registered before the loop, so the time covers only
// scanFrames over bytes in memory and the release of its result.
void BM_ScanFrames(benchmark::State& state, const char* box) {
  const QByteArray bytes = boxBytes(box);
  TypeRegistry registry;
  registerRecordAdapters(registry);
  for (auto _ : state) {
    FrameScan scan = scanFrames(bytes.constData(), static_cast<std::size_t>(bytes.size()), &registry);
    benchmark::DoNotOptimize(scan.live.size());
  }
}

BENCHMARK_CAPTURE(BM_ScanFrames, review_history, "review_history")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ScanFrames, sentences, "sentences")->Unit(benchmark::kMillisecond)->Iterations(3);
// Benchmarks run in order of registration. The put benchmarks change the sentences in both stores,
// so ahead of these two they would alter what is opened and loaded.
BENCHMARK(BM_OpenAllBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteLoadAllRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BoxSinglePuts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteSingleUpserts)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("generating the library (%d folders, %d files, %d sentences, %d words, %d reviews)...\n", kFolders,
              kAudioFiles, kSentences, kWords, kReviews);
  // writeLibrary creates the database only after the boxes are closed, so an existing file means
  // the box step was completed. Only the database is looked for; to have a kept library generated
  // anew, remove both it and the boxes directory.
  if (!QFileInfo::exists(QString::fromStdString(dbPath()))) writeLibrary();
  measureMemory();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n(a) open all boxes %.1f ms vs SQLite load all rows %.1f ms: boxes %.2fx faster (goal >= 3x)\n",
              gOpenBoxes, gLoadRows, gLoadRows / gOpenBoxes);
  // Without a run of BM_OpenAllBoxes gEntries is 0; dividing by 1 then prints the plain counts.
  const double entries = static_cast<double>(gEntries ? gEntries : 1);
  std::printf("    per entry: boxes %.2f allocations, %.3f page faults; SQLite %.2f allocations, %.3f page faults\n",
              static_cast<double>(gOpenCost.allocations) / entries, static_cast<double>(gOpenCost.pageFaults) / entries,
              static_cast<double>(gLoadCost.allocations) / entries, static_cast<double>(gLoadCost.pageFaults) / entries);
  std::printf("(b) %d box puts %.1f ms vs %d SQLite autocommit upserts %.1f ms: boxes %.2fx faster (goal >= 2x)\n", kPuts,
              gPutBoxes, kPuts, gPutSqlite, gPutSqlite / gPutBoxes);
  benchmark::Shutdown();
  return 0;
}
