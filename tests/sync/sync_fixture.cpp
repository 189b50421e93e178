/*
 * Builds the records the sync tests store and prepares settings and clock around each test. The
 * make functions return objects that are not yet in the store, so a test can change fields before
 * adding them; fields not passed in get fixed values or keep the model's defaults, which lets
 * tests compare whole wire texts. The other helpers work on two separate states: the watermarks in
 * the settings, and the marks of changes the service has not acknowledged. A test needs both to
 * control what a push sends.
 */
#include "sync_fixture.h"

#include <QDir>
#include <QFile>

#include "services/storage/pending_changes.h"
#include "services/sync/sync_tables.h"

namespace sonavi::test {

std::shared_ptr<Folder> makeFolder(const QString& id, const DateTime& updated, bool deleted) {
  auto f = std::make_shared<Folder>();
  f->id = id;
  f->name = QStringLiteral("文件夹 ") + id;
  f->createdAt = at(1);
  f->sortOrder = 1;
  f->updatedAt = updated;
  f->isDeleted = deleted;
  return f;
}

// An empty folderId makes a file that is never pushed. Object key, path and storage type keep
// their defaults.
std::shared_ptr<AudioFile> makeFile(const QString& id, const QString& folderId, const DateTime& updated,
                                    bool deleted) {
  auto f = std::make_shared<AudioFile>();
  f->id = id;
  f->folderId = folderId;
  f->fileName = id + QStringLiteral(".mp3");
  f->duration = 60;
  f->createdAt = at(1);
  f->updatedAt = updated;
  f->isDeleted = deleted;
  return f;
}

// Group, interval, ease factor and next review are left to the model's defaults.
std::shared_ptr<Sentence> makeSentence(const QString& id, const QString& fileId, const DateTime& updated,
                                       bool deleted) {
  auto s = std::make_shared<Sentence>();
  s->id = id;
  s->audioFileId = fileId;
  s->startTime = 1000;
  s->endTime = 2500;
  s->englishText = QStringLiteral("Hello ") + id;
  s->chineseText = QStringLiteral("你好");
  s->updatedAt = updated;
  s->isDeleted = deleted;
  return s;
}

std::shared_ptr<Word> makeWord(const QString& word, const DateTime& updated, bool deleted) {
  auto w = std::make_shared<Word>();
  w->word = word;
  w->meaning = QStringLiteral("释义");
  // 20 March lies after the fixed clock's 15 March, so the word is not yet due.
  w->nextReview = at(20);
  w->interval = 1;
  w->groupId = QStringLiteral("default");
  w->updatedAt = updated;
  w->isDeleted = deleted;
  return w;
}

std::shared_ptr<Group> makeGroup(const QString& id, const DateTime& updated, bool deleted) {
  auto g = std::make_shared<Group>();
  g->id = id;
  g->name = QStringLiteral("分组 ") + id;
  g->createdAt = at(1);
  g->updatedAt = updated;
  g->isDeleted = deleted;
  return g;
}

std::shared_ptr<SentenceWord> makeLink(const QString& sentenceId, const QString& word, const DateTime& added) {
  auto l = std::make_shared<SentenceWord>();
  l->sentenceId = sentenceId;
  l->word = word;
  l->addedAt = added;
  return l;
}

std::shared_ptr<ReviewHistory> makeLog(const QString& id, const QString& itemType, const QString& itemId,
                                       const DateTime& reviewed, const QString& groupId) {
  auto h = std::make_shared<ReviewHistory>();
  h->id = id;
  h->itemType = itemType;
  h->itemId = itemId;
  h->rating = QStringLiteral("good");
  h->reviewedAt = reviewed;
  h->intervalBefore = 1;
  h->intervalAfter = 3;
  h->easeFactorBefore = 2.5;
  h->easeFactorAfter = 2.6;
  h->groupId = groupId;
  // A log takes no update time of its own; it equals the review time.
  h->updatedAt = reviewed;
  return h;
}

void SyncTest::SetUp() {
  ApiTest::SetUp();
  _clock = std::make_unique<FixedClock>(at(15, 12));
  auto s = storage().getSettings();
  // With an older version a run would forget the watermarks a test has set.
  s->syncDataVersion = 5;
  storage().saveSettings(s);
}

// Takes things down in the reverse order of SetUp.
void SyncTest::TearDown() {
  _clock.reset();
  ApiTest::TearDown();
}

void SyncTest::setWatermark(const QString& table, const QString& time) {
  auto s = storage().getSettings();
  // Starts from the saved map, so watermarks of other tables survive; without one it starts empty.
  TextMap map = s->lastSyncAtByTable.value_or(TextMap{});
  map.insert(table, time);
  s->lastSyncAtByTable = map;
  storage().saveSettings(s);
}

void SyncTest::acknowledgeAll() {
  PendingChanges& pending = storage().pendingChanges();
  for (const auto& t : kSyncTables) {
    // Marks are kept under box names, which can differ from table names: "review_history" is the
    // box of review_histories.
    const QString name = QString::fromLatin1(t.box);
    pending.acknowledge(name, pending.marks(name));
  }
}

std::vector<QString> SyncTest::pendingKeys(const char* boxName) {
  std::vector<QString> out;
  for (const auto& m : storage().pendingChanges().marks(QString::fromLatin1(boxName))) out.push_back(m.key);
  return out;
}

QByteArray SyncTest::boxFiles() const {
  QByteArray all;
  const QDir dir(_dir.path());
  // Sorting by name gives two calls the same file order, so equal contents give equal bytes.
  for (const QString& name : dir.entryList({QStringLiteral("*.box")}, QDir::Files, QDir::Name)) {
    // Which changes wait for the service moves with every push.
    if (name == QLatin1String("sync_pending.box")) continue;
    QFile f(dir.filePath(name));
    // The name in front makes an added or removed box show up even if it is empty.
    if (f.open(QIODevice::ReadOnly)) all += name.toUtf8() + ':' + f.readAll();
  }
  return all;
}

}  // namespace sonavi::test
