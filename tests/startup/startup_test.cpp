// The store steps of the start: boxes, recreation of damaged ones, the
// second-copy guard, migrations and the default group.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "models/record_adapters.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "startup/migrations.h"
#include "startup/start_sequence.h"
#include "store/binary_writer.h"
#include "store/box_errors.h"
#include "store/frame_codec.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"
#include "support/temp_dir.h"

namespace sonavi {
namespace {

using test::FixedClock;
using test::TempDir;

// The start steps work on the shared HiveLifecycleService and StorageService instances, so the
// results are read back through those, and the boxes are closed through the same instance at the
// end.
TEST(StartSequence, FirstStartOnAnEmptyDirectory) {
  TempDir dir;
  const QString data = dir.file("nested/data");  // created with its parents
  runStoreStartSteps(data);
  for (const QString& name : HiveLifecycleService::boxNames()) {
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath(name + ".box"))) << name.toStdString();
  }
  Box* migration = HiveLifecycleService::instance().store().box("app_migration");
  EXPECT_TRUE(migration->get("storageType").toBool());
  EXPECT_TRUE(migration->get("groupIsDefault").toBool());
  // isBool is checked first, so a marker stored as another kind of value fails here.
  EXPECT_TRUE(migration->get("wordInterval").isBool() && migration->get("wordInterval").toBool());
  auto group = StorageService::instance().getGroup("default");
  ASSERT_TRUE(group);
  EXPECT_EQ(group->name, "默认分组");
  EXPECT_TRUE(group->isDefault);
  HiveLifecycleService::instance().closeAll();
}

// Two lifecycles in one process stand for two running copies. The first keeps the boxes open, so
// initHive of the second must end in BoxLockedError; another type of exception is not caught here
// and fails the test.
TEST(StartSequence, SecondCopyStopsWithoutTouchingAnyFile) {
  TempDir dir;
  HiveLifecycleService first;
  first.initHive(dir.path());
  StorageService::instance().init(first.store());
  ensureDefaultGroup();
  auto folder = std::make_shared<Folder>();
  folder->id = "f1";
  folder->name = "我的听力";
  folder->createdAt = AppDateUtils::now();
  StorageService::instance().addFolder(folder);
  // Read after the folder is written, so the comparison below would show a truncation, a rewrite
  // or an added frame.
  const QByteArray before = test::readAll(dir.file("folders.box"));

  HiveLifecycleService second;
  try {
    second.initHive(dir.path());
    FAIL() << "the second copy opened the boxes";
  } catch (const BoxLockedError& e) {
    EXPECT_EQ(startFailureMessage(e), "Sonavi 已经在运行。请切换到已打开的窗口，或先关闭它再重新启动。");
  }
  EXPECT_EQ(test::readAll(dir.file("folders.box")), before);
  EXPECT_EQ(StorageService::instance().getFolder("f1")->name, "我的听力");
  // The first copy must still be able to write after the refused attempt. The third lifecycle
  // reads the change from the files, not from the instance held here.
  folder->name = "still mine";
  folder->save();
  // Releases the locks; without this the third initHive would be refused like the second.
  first.closeAll();
  HiveLifecycleService third;
  third.initHive(dir.path());
  EXPECT_EQ(third.store().box("folders")->get("f1").as<Folder>()->name, "still mine");
  third.closeAll();
}

TEST(StartSequence, UndecodableBoxIsSetAsideAndRecreatedAlone) {
  TempDir dir;
  {
    HiveLifecycleService hive;
    hive.initHive(dir.path());
    StorageService::instance().init(hive.store());
    auto folder = std::make_shared<Folder>();
    folder->id = "f1";
    folder->name = "保留";
    folder->createdAt = AppDateUtils::now();
    StorageService::instance().addFolder(folder);
    hive.store().box("words")->put("x", Value(true));
    hive.closeAll();
  }
  // After a whole frame, one with a valid checksum whose key kind is unknown:
  // content, not a torn tail.
  QByteArray original = test::readAll(dir.file("words.box"));
  // The bad frame is appended where the old content ends, so the old size is the offset the log
  // has to report.
  const qsizetype damageAt = original.size();
  {
    // Only plain integers and bytes are written, so the writer needs no registered adapters.
    TypeRegistry none;
    BinaryWriter w(&none);
    // The length counts the whole frame, itself included: 4 bytes for the length, 3 for the bytes
    // below and 4 for the checksum make 11.
    w.writeUint32(11);
    w.writeByte(7);
    w.writeByte(0);
    w.writeByte(0);
    // The checksum covers the first 7 bytes, that is the length and the three bytes after it, and
    // is taken before it is appended itself. It has to be valid, or the frame would pass for a
    // torn tail instead of undecodable content.
    const std::uint32_t crc = crc32Of(w.data(), 7);
    w.writeUint32(crc);
    original += w.take();
  }
  test::writeAll(dir.file("words.box"), original);
  // The capture begins before initHive, because the failure is logged while the boxes are being
  // opened.
  testing::internal::CaptureStderr();
  HiveLifecycleService hive;
  hive.initHive(dir.path());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[HiveLifecycle] Box \"words\" open failed: Unsupported key type. Frame might be corrupted."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("at offset " + std::to_string(damageAt) + ": unknown key kind"), std::string::npos) << log;
  // The end of the file name is not known beforehand, so the copy is found by a pattern, and
  // exactly one may exist. By now the expected bytes include the bad frame, so the comparison
  // covers the damage too.
  const QStringList sides = QDir(dir.path()).entryList({"words.box.damaged-*"});
  ASSERT_EQ(sides.size(), 1);
  EXPECT_EQ(test::readAll(dir.file(sides.front())), original) << "every byte of the damaged box is kept";
  EXPECT_NE(log.find("[HiveLifecycle] Damaged box \"words\" kept as " + dir.file(sides.front()).toStdString()),
            std::string::npos)
      << log;
  EXPECT_EQ(hive.store().box("words")->length(), 0u);
  EXPECT_EQ(hive.store().box("folders")->get("f1").as<Folder>()->name, "保留") << "other boxes keep their data";
  hive.closeAll();
}

TEST(StartSequence, DamagedTailIsRecoveredNotRecreated) {
  TempDir dir;
  {
    HiveLifecycleService hive;
    hive.initHive(dir.path());
    // The order matters: the cut below takes bytes off the end of the file, which belong to the
    // frame of "b", written last, and leaves the frame of "a" whole.
    hive.store().box("words")->put("a", Value("kept"));
    hive.store().box("words")->put("b", Value("torn"));
    hive.closeAll();
  }
  QByteArray bytes = test::readAll(dir.file("words.box"));
  // Three bytes are fewer than the 4-byte checksum that ends a frame, so the last frame keeps its
  // length and content but can't be verified.
  test::writeAll(dir.file("words.box"), bytes.left(bytes.size() - 3));
  testing::internal::CaptureStderr();
  HiveLifecycleService hive;
  hive.initHive(dir.path());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("Deleting corrupted box"), std::string::npos);
  EXPECT_EQ(hive.store().box("words")->get("a").toText(), "kept");
  hive.closeAll();
}

TEST(StartSequence, UnusableDataDirectoryStopsWithAClearError) {
  TempDir dir;
  test::writeAll(dir.file("plain-file"), "x");
  struct Case {
    const char* name;
    QString path;
    std::function<void()> prepare;
  };
  // The paths are fixed when the table is built, but the directory that stands in the way in the
  // second case is made by prepare, just before that case opens the store.
  const Case cases[] = {
      {"a path below a file", dir.file("plain-file/data"), [] {}},
      {"a directory in a box file's place", dir.file("d2"), [&] { QDir().mkpath(dir.file("d2/folders.box")); }},
  };
  for (const auto& c : cases) {
    c.prepare();
    HiveLifecycleService hive;
    try {
      // GoogleTest allows one stderr capture at a time, so both the success path and the catch
      // block end it before the next round begins another.
      testing::internal::CaptureStderr();
      hive.initHive(c.path);
      testing::internal::GetCapturedStderr();
      ADD_FAILURE() << c.name << ": opened";
    } catch (const std::exception& e) {
      testing::internal::GetCapturedStderr();
      EXPECT_TRUE(startFailureMessage(e).startsWith("无法打开学习数据")) << c.name;
    }
    // initHive may have opened something before it failed, so the lifecycle is closed after a
    // refusal as well.
    hive.closeAll();
  }
  EXPECT_TRUE(QFileInfo(dir.file("d2/folders.box")).isDir()) << "a directory is never deleted";
  // A failure that is not about the data (the audio engine, say) does not blame the data.
  EXPECT_EQ(startFailureMessage(std::runtime_error("libmpv too old")), "Sonavi 启动失败。\n\n详细信息：libmpv too old");
}

TEST(StartSequence, FlushAllSkipsClosedBoxesAndCloseAllReleasesLocks) {
  TempDir dir;
  HiveLifecycleService hive;
  hive.initHive(dir.path());
  // Takes one box away from under the lifecycle, so flushAll and closeAll meet a box name that is
  // no longer open.
  hive.store().deleteBoxFromDisk("balance_cache");
  hive.flushAll();
  hive.closeAll();
  EXPECT_FALSE(QFileInfo::exists(dir.file("folders.lock")));
  hive.flushAll();  // nothing open: nothing to do, no error
}

class MigrationTest : public test::StoreTest {
 protected:
  // Stores a word that is due right now in the default group and returns the instance it added, so
  // a test can change its fields and call save().
  std::shared_ptr<Word> word(const QString& w, std::int64_t interval) {
    auto r = std::make_shared<Word>();
    r->word = w;
    r->interval = interval;
    r->nextReview = clock.now();
    r->groupId = "default";
    storage().addWord(r);
    return r;
  }
  void review(const QString& w, bool deleted, const QString& key = {}, const QString& itemId = {}) {
    auto h = std::make_shared<ReviewHistory>();
    // Without a given key, the number of entries in the log keeps the keys apart: the first review
    // of "reviewed" in an empty log becomes wh_0_reviewed. Passing a key or an itemId lets a test
    // make the two disagree.
    h->id = key.isEmpty() ? "wh_" + QString::number(box("review_history").length()) + "_" + w : key;
    h->itemType = "word";
    h->itemId = itemId.isEmpty() ? w : itemId;
    h->rating = "good";
    h->reviewedAt = clock.now();
    h->isDeleted = deleted;
    h->groupId = "default";
    storage().addReviewHistory(h);
  }
  Box& migration() { return box("app_migration"); }
  bool marked(const char* marker) {
    // A marker that was never written has to read as not set, hence isBool before toBool.
    const Value v = migration().get(QString::fromLatin1(marker));
    return v.isBool() && v.toBool();
  }
  // Tests advance this clock between writing and migrating, so a record that was stamped again can
  // be told from one left alone.
  FixedClock clock{DateTime::utc(2024, 6, 1, 8, 0)};
};

// Run on records just written and again on records read back from the files
// (not built yet): a log entry counts by its fields, whatever its key says.
TEST_F(MigrationTest, WordIntervalOneWithoutLiveReviewsBecomesZero) {
  for (const bool fromFiles : {false, true}) {
    SCOPED_TRACE(fromFiles ? "from the files" : "just written");
    // The same words are written in both rounds, so each round starts with empty boxes.
    for (const char* name : {"words", "review_history"}) box(name).deleteAll(box(name).keys());
    word("reviewed", 1);
    review("reviewed", false);
    word("deleted-reviews", 1);
    review("deleted-reviews", true);
    word("never", 1);
    word("longer", 3);
    auto deletedWord = word("gone", 1);
    deletedWord->isDeleted = true;
    deletedWord->save();
    word("synced", 1);
    review("synced", false, "legacy-entry-7");  // a key of another form
    word("named", 1);
    review("named", false, "wh_1_named", "someone-else");  // the key names it, the entry does not
    // The word contains the separator of the generated key, here wh_4_with_underscore, so taking
    // the last part of the key as the word would miss this review and reset the interval.
    word("with_underscore", 1);
    review("with_underscore", false);
    // Moves the clock past the writing of the records, so an updatedAt equal to clock.now() below
    // must come from the migration.
    clock.advanceSeconds(5);
    if (fromFiles) reopen();
    // Markers recorded in the previous round are removed, so the migration meets a folder where it
    // has not run yet.
    migration().deleteAll(migration().keys());
    migrateWordIntervalData(migration());
    auto interval = [&](const char* w) { return storage().getWord(QString::fromLatin1(w))->interval; };
    EXPECT_EQ(interval("reviewed"), 1);
    EXPECT_EQ(interval("deleted-reviews"), 0);
    EXPECT_EQ(storage().getWord("deleted-reviews")->updatedAt, clock.now());
    EXPECT_EQ(interval("never"), 0);
    EXPECT_EQ(interval("longer"), 3);
    EXPECT_EQ(interval("synced"), 1);
    EXPECT_EQ(interval("named"), 0);
    EXPECT_EQ(interval("with_underscore"), 1);
    // The deleted word is read from the box directly. It has no review either, yet its interval
    // stays 1 because the migration passes over deleted words.
    EXPECT_EQ(box("words").get("gone").as<Word>()->interval, 1);
    reopen();
    EXPECT_EQ(storage().getWord("never")->interval, 0);
  }
}

// A start must change nothing that other devices receive: a word pulled
// before its review log entry (or whose entry is still on its way) has
// interval 1 and no log here, and a reset at a later start would be stamped
// as this machine's newest change and undo the rating everywhere.
TEST_F(MigrationTest, WordIntervalMigrationRunsOncePerDataFolderAndNeverOnSyncedData) {
  word("early", 1);
  runMigrations(migration());
  EXPECT_EQ(storage().getWord("early")->interval, 0) << "the first start brings old data up to date";
  EXPECT_TRUE(marked("wordInterval"));

  // Later starts: a word with interval 1 and no log entry yet stays as it is.
  auto pulled = word("pulled", 1);
  const DateTime stamped = pulled->updatedAt;
  // A minute later a new stamp would differ from the saved one, so equal stamps show that the word
  // was not changed by the runs below.
  clock.advanceSeconds(60);
  runMigrations(migration());
  // The run after reopening shows that the marker is found in the files and not just in the memory
  // of the running program.
  reopen();
  runMigrations(migration());
  EXPECT_EQ(storage().getWord("pulled")->interval, 1);
  EXPECT_EQ(storage().getWord("pulled")->updatedAt, stamped);
}

TEST_F(MigrationTest, WordIntervalMigrationLeavesDataThatAlreadySynced) {
  auto settings = storage().getSettings();
  // Makes the folder look like one that has already synced; the word below would otherwise be
  // reset, having interval 1 and no review.
  settings->syncDataVersion = 5;
  storage().saveSettings(settings);
  auto w = word("synced", 1);
  const DateTime stamped = w->updatedAt;
  clock.advanceSeconds(60);
  runMigrations(migration());
  EXPECT_EQ(storage().getWord("synced")->interval, 1);
  EXPECT_EQ(storage().getWord("synced")->updatedAt, stamped);
  EXPECT_TRUE(marked("wordInterval")) << "recorded, so it never runs later either";
}

TEST_F(MigrationTest, StorageTypeMigrationRunsOnce) {
  auto file = std::make_shared<AudioFile>();
  file->id = "a1";
  file->folderId = "f1";
  file->fileName = "a.mp3";
  file->createdAt = clock.now();
  file->objectKey = "audio/u/a.mp3";
  file->isDeleted = true;  // deleted ones are migrated too
  storage().addAudioFile(file);
  // Apart from its id, the copy differs only in the local path set below, so that path alone
  // decides between external and pending.
  auto local = std::make_shared<AudioFile>(*file);
  local->id = "a2";
  local->filePath = "/x/a.mp3";
  storage().addAudioFile(local);
  migrateAudioFileStorageType(migration());
  EXPECT_EQ(file->storageType, StorageType::pending);
  EXPECT_EQ(local->storageType, StorageType::external);
  EXPECT_TRUE(migration().get("storageType").toBool());
  // The file still has an object key and no local path, so a second pass that ignored the marker
  // would turn it back to pending.
  file->storageType = StorageType::external;
  file->save();
  migrateAudioFileStorageType(migration());
  EXPECT_EQ(file->storageType, StorageType::external) << "not touched again";
}

TEST_F(MigrationTest, GroupIsDefaultKeepsUpdatedAtAndEnsureLeavesADeletedDefault) {
  auto g = std::make_shared<Group>();
  g->id = "default";
  g->name = "默认分组";
  // An old date, so that a fresh stamp from the migration would show.
  g->updatedAt = DateTime::utc(2023, 1, 1);
  g->isDeleted = true;
  storage().addGroup(g);
  migrateGroupIsDefault(migration());
  EXPECT_TRUE(g->isDefault);
  EXPECT_EQ(g->updatedAt, DateTime::utc(2023, 1, 1));
  ensureDefaultGroup();
  EXPECT_TRUE(storage().getGroup("default")->isDeleted) << "the key exists, so nothing is added";
  EXPECT_TRUE(migration().get("groupIsDefault").toBool());
}

}  // namespace
}  // namespace sonavi
