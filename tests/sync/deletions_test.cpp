// Deletions at their three points: before the push (dependants of marked
// records and the app's own audio copies), during the pull (the service's
// deletions with their cascades) and after the pull (every mark the push took).
#include <QDir>
#include <QFile>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "services/sync/sync_deletions.h"
#include "services/sync/sync_service.h"
#include "sync_fixture.h"

namespace sonavi::test {
namespace {

// Calls the deletion steps directly, without a service: acknowledgeAll() takes the place of the
// push, and _mergeRecords() is fed pages written in the test in place of a pull.
class DeletionsTest : public SyncTest {
 protected:
  // A new object for each call, so that nothing passes from the step before the push to the one
  // after it except what is in storage.
  SyncDeletions deletions() { return SyncDeletions(storage()); }
  // Asks only whether the key is there: a record that is merely marked deleted still counts as
  // present.
  bool has(const char* boxName, const QString& key) { return box(boxName).containsKey(key); }
  // Writes a small file and returns its path. The tests look only at whether the file exists, not
  // at its content.
  QString makeAudio(const QString& name, const QString& dir) {
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    writeAll(path, "ID3 audio bytes");
    return path;
  }

  // A folder with two files (one the app's own copy, one the user's file
  // elsewhere), a sentence each with a link and a log entry.
  void library() {
    // Two parallel chains hang from "F": own, s1, s1_run and ext, s2, s2_walk. A test can delete
    // one chain and use the other to see that nothing else was touched. The log has one entry for
    // a sentence (h1) and one for a word (h2).
    storage().addFolder(makeFolder("F", at(5)));
    auto own = makeFile("own", "F", at(5));
    own->storageType = StorageType::internal;
    // Inside the data directory, unlike the other file: together with the storage type this is
    // what lets a cascade remove the bytes.
    own->filePath = makeAudio("own.mp3", _dir.file("audio"));
    auto ext = makeFile("ext", "F", at(5));
    ext->storageType = StorageType::external;
    ext->filePath = makeAudio("ext.mp3", _outside.path());
    storage().addAudioFile(own);
    storage().addAudioFile(ext);
    storage().addSentences({makeSentence("s1", "own", at(5)), makeSentence("s2", "ext", at(5))});
    storage().addSentenceWord(makeLink("s1", "run", at(5)));
    storage().addSentenceWord(makeLink("s2", "walk", at(5)));
    storage().addWord(makeWord("run", at(5)));
    storage().addWord(makeWord("walk", at(5)));
    storage().addReviewHistory(makeLog("h1", "sentence", "s1", at(5)));
    storage().addReviewHistory(makeLog("h2", "word", "run", at(5)));
  }
  // A folder outside the data directory, for files the app must leave alone.
  TempDir _outside;
};

TEST_F(DeletionsTest, MarkedFolderLosesItsFilesSentencesLinksAndOwnBytesBeforeThePush) {
  library();
  // Both paths are read now because the cascade removes the records that hold them.
  const QString ownPath = storage().getAudioFile("own")->filePath;
  const QString extPath = storage().getAudioFile("ext")->filePath;
  storage().deleteFolder("F");
  deletions().cascadeDeleteBeforePush();
  EXPECT_TRUE(has("folders", "F"));  // travels with its mark
  EXPECT_FALSE(has("audio_files", "own"));
  EXPECT_FALSE(has("audio_files", "ext"));
  EXPECT_FALSE(has("sentences", "s1"));
  EXPECT_FALSE(has("sentences", "s2"));
  EXPECT_FALSE(has("sentence_words", "s1_run"));
  EXPECT_FALSE(has("sentence_words", "s2_walk"));
  EXPECT_TRUE(has("review_history", "h1"));  // log entries stay here
  EXPECT_FALSE(QFile::exists(ownPath));
  // The record of the external file is gone, but the user's own file is not the app's to delete.
  EXPECT_TRUE(QFile::exists(extPath));

  // The watermark lies a day before the folder's stamp. The count of 1 shows that the cascade left
  // the folder's mark waiting for the push.
  setWatermark("folders", QString::fromStdString(api(at(4))));
  auto pending = SyncService::instance().getPendingSyncCounts();
  EXPECT_EQ(pending[0], (std::pair<QString, std::int64_t>("folders", 1)));

  acknowledgeAll();  // as after the push
  deletions().deleteLogicallyDeletedAfterPush();
  EXPECT_FALSE(has("folders", "F"));
}

// One record of the library marked deleted here: the cascade before the push
// takes its dependants and leaves the record to travel with its mark; once the
// push took the marks the record itself goes.
struct Presence {
  // The name of the local box, which can differ from the table name used in a pull: log entries
  // are in "review_history" here and in "review_histories" there.
  const char* box;
  const char* key;
  bool present;
};
// The mark is set on a fresh library(). Each list names only the records the case is about; others
// are not checked, so a new case should also list a neighbour that has to stay.
struct MarkCase {
  const char* name;
  std::function<void(StorageService&)> mark;
  std::vector<Presence> beforePush;
  std::vector<Presence> afterPush;
  // Concerns own.mp3 only. Where it stays false, the test demands that the file is still there
  // after the first step.
  bool ownBytesGoBeforePush = false;
};
// Lets GoogleTest show the case by its name instead of the bytes of the struct.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkedRecord : public DeletionsTest, public ::testing::WithParamInterface<MarkCase> {
 protected:
  // Goes on after a mismatch, so one run shows every wrong record, with the step, the box and the
  // key.
  void expectPresence(const std::vector<Presence>& expected, const char* when) {
    for (const Presence& p : expected) EXPECT_EQ(has(p.box, p.key), p.present) << when << ": " << p.box << " " << p.key;
  }
};

TEST_P(MarkedRecord, TakesItsDependantsBeforeThePushAndGoesItselfAfter) {
  const MarkCase& c = GetParam();
  library();
  // Taken before the mark is set, while the record is sure to be there.
  const QString ownPath = storage().getAudioFile("own")->filePath;
  c.mark(storage());
  deletions().cascadeDeleteBeforePush();
  expectPresence(c.beforePush, "before the push");
  // Checked between the two steps: bytes that go must already be gone before the push.
  EXPECT_EQ(QFile::exists(ownPath), !c.ownBytesGoBeforePush);
  acknowledgeAll();  // as after the push
  deletions().deleteLogicallyDeletedAfterPush();
  expectPresence(c.afterPush, "after the push");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkedRecord,
    ::testing::Values(
        // A sentence keeps its log until after the push.
        MarkCase{"sentence",
                 [](StorageService& s) { s.deleteSentence("s1"); },
                 {{"sentences", "s1", true},
                  {"sentence_words", "s1_run", false},
                  {"review_history", "h1", true},
                  {"sentences", "s2", true}},
                 {{"sentences", "s1", false}, {"sentences", "s2", true}}},
        // A word loses its links before and itself after.
        MarkCase{"word",
                 [](StorageService& s) { s.deleteWord("run"); },
                 {{"words", "run", true}, {"sentence_words", "s1_run", false}, {"sentence_words", "s2_walk", true}},
                 {{"words", "run", false}, {"words", "walk", true}}},
        // A file alone takes its sentences and the app's own bytes.
        MarkCase{"fileAlone",
                 [](StorageService& s) {
                   auto own = s.getAudioFile("own");
                   // Sets the mark on the record itself, so that only the file is marked and its
                   // sentences are left for the cascade to find.
                   own->isDeleted = true;
                   own->save();
                 },
                 {{"audio_files", "own", true}, {"sentences", "s1", false}, {"sentences", "s2", true}},
                 {{"audio_files", "own", false}, {"audio_files", "ext", true}},
                 true}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

TEST_F(DeletionsTest, MarkedGroupsKeepTheirLogsAndDefaultStaysForGood) {
  // The last argument marks the group as deleted. Both groups start out marked, so any difference
  // at the end comes from the id "default" alone.
  storage().addGroup(makeGroup("default", at(2), true));
  storage().addGroup(makeGroup("g", at(2), true));
  storage().addReviewHistory(makeLog("hd", "word", "a", at(3), "default"));
  storage().addReviewHistory(makeLog("hg", "word", "b", at(3), "g"));
  deletions().cascadeDeleteBeforePush();
  EXPECT_TRUE(has("review_history", "hd"));
  EXPECT_TRUE(has("review_history", "hg"));  // the log is history
  acknowledgeAll();  // as after the push
  deletions().deleteLogicallyDeletedAfterPush();
  EXPECT_TRUE(has("groups", "default"));
  // The default group is not restored either: it stays with its mark, while "g" is removed.
  EXPECT_TRUE(storage().getGroup("default")->isDeleted);
  EXPECT_FALSE(has("groups", "g"));
}

TEST_F(DeletionsTest, InternalFileOutsideTheDataDirectoryIsNeverDeleted) {
  library();
  auto own = storage().getAudioFile("own");
  // The storage type still says internal, but the file now lies outside the data directory. The
  // place decides: the record goes and the bytes stay.
  own->filePath = makeAudio("elsewhere.mp3", _outside.path());
  own->isDeleted = true;
  own->save();
  deletions().cascadeDeleteBeforePush();
  acknowledgeAll();  // as after the push
  deletions().deleteLogicallyDeletedAfterPush();
  EXPECT_FALSE(has("audio_files", "own"));
  // The pointer held here outlives the record in the box, so the path can still be read.
  EXPECT_TRUE(QFile::exists(own->filePath));
}

TEST_F(DeletionsTest, FileThatCannotBeDeletedIsLoggedAndTheRunGoesOn) {
  library();
  auto own = storage().getAudioFile("own");
  own->filePath = _dir.file("audio/busy");
  QDir().mkpath(own->filePath + "/inside");  // a directory: removing it as a file fails
  own->save();
  storage().deleteFolder("F");
  deletions().cascadeDeleteBeforePush();
  // The message must name the path. The reason after it is left open, since its wording is not
  // fixed by the test.
  EXPECT_TRUE(LogLines::contains("[SyncService] 级联删除本地文件失败: " + own->filePath + ", 错误: "));
  EXPECT_FALSE(has("audio_files", "own"));
  // The second file comes through the same cascade, which shows that the failure did not stop it.
  EXPECT_FALSE(has("audio_files", "ext"));
}

TEST_F(DeletionsTest, CopySharedWithALiveFileStaysAndGoesWithTheLastOne) {
  library();
  const QString ownPath = storage().getAudioFile("own")->filePath;
  // Its folder is "G", so the deletion of "F" does not reach it, though both records name the same
  // path.
  auto twin = makeFile("twin", "G", at(5));
  twin->storageType = StorageType::internal;
  twin->filePath = ownPath;
  storage().addAudioFile(twin);
  storage().deleteFolder("F");  // "own" goes with its folder; "twin" still plays the bytes
  deletions().cascadeDeleteBeforePush();
  EXPECT_FALSE(has("audio_files", "own"));
  EXPECT_TRUE(QFile::exists(ownPath));
  auto t = storage().getAudioFile("twin");
  t->isDeleted = true;
  t->save();
  // This time no live record names the path any more: "own" went in the first round and "twin" is
  // marked, so the bytes go too.
  deletions().cascadeDeleteBeforePush();
  acknowledgeAll();  // as after the push
  deletions().deleteLogicallyDeletedAfterPush();
  EXPECT_FALSE(has("audio_files", "twin"));
  EXPECT_FALSE(QFile::exists(ownPath));
}

TEST_F(DeletionsTest, PulledFolderDeletionCascadesAndLeavesBytesOnDisk) {
  library();
  const QString ownPath = storage().getAudioFile("own")->filePath;
  // A pulled deletion needs no more than the key and the flag. The folder is not marked here
  // beforehand, so all that follows comes from the merge.
  await(SyncService::instance()._mergeRecords("folders", Json::array({{{"id", "F"}, {"isDeleted", true}}})));
  for (auto [b, k] : std::vector<std::pair<const char*, const char*>>{{"folders", "F"},
                                                                      {"audio_files", "own"},
                                                                      {"audio_files", "ext"},
                                                                      {"sentences", "s1"},
                                                                      {"sentences", "s2"},
                                                                      {"sentence_words", "s1_run"},
                                                                      {"sentence_words", "s2_walk"}}) {
    EXPECT_FALSE(has(b, k)) << b << " " << k;
  }
  EXPECT_TRUE(has("review_history", "h1"));  // the log of a removed sentence stays
  EXPECT_TRUE(has("review_history", "h2"));
  EXPECT_TRUE(has("words", "run"));
  // Here a pulled deletion differs from one made on this device: the records go, but even the
  // app's own copy stays on disk.
  EXPECT_TRUE(QFile::exists(ownPath));
}

TEST_F(DeletionsTest, PulledWordDeletionTakesItsLinksAndKeepsItsLog) {
  library();
  // Only links to this word may go: "walk" keeps its link, and the sentence s1 is not touched
  // until the next page.
  await(SyncService::instance()._mergeRecords("words", Json::array({{{"word", "run"}, {"isDeleted", true}}})));
  EXPECT_FALSE(has("words", "run"));
  EXPECT_FALSE(has("sentence_words", "s1_run"));
  EXPECT_TRUE(has("sentence_words", "s2_walk"));
  EXPECT_TRUE(has("review_history", "h2"));
  // The link of s1 went with the word, so this page has just the sentence to remove; its log entry
  // must outlive it.
  await(SyncService::instance()._mergeRecords("sentences", Json::array({{{"id", "s1"}, {"isDeleted", true}}})));
  EXPECT_FALSE(has("sentences", "s1"));
  EXPECT_TRUE(has("review_history", "h1"));
}

TEST_F(DeletionsTest, PulledGroupDeletionLeavesItsItemsToDefaultAndDefaultIsNeverRemoved) {
  library();
  storage().addGroup(makeGroup("default", at(2)));
  storage().addGroup(makeGroup("g", at(2)));
  auto walk = storage().getWord("walk");
  walk->groupId = "g";
  // An interval of its own, as for the sentence below, so that an item moved to "default" can be
  // told from one whose schedule was reset.
  walk->interval = 12;
  walk->save();
  auto s1 = storage().getSentenceById("s1");
  s1->groupId = "g";
  s1->interval = 4;
  s1->inReviewPool = true;
  s1->save();
  storage().addReviewHistory(makeLog("hg", "sentence", "s1", at(5), "g"));
  auto settings = storage().getSettings();
  settings->currentGroupId = "g";
  storage().saveSettings(settings);
  // The choice is valid before the merge, so the change to "default" at the end is due to the
  // deletion.
  EXPECT_EQ(storage().currentGroupId(), "g");

  // Both deletions come in one page: the refused one for "default" must not keep "g" from being
  // removed.
  await(SyncService::instance()._mergeRecords("groups", Json::array({{{"id", "g"}, {"isDeleted", true}},
                                                                     {{"id", "default"}, {"isDeleted", true}}})));
  EXPECT_FALSE(has("groups", "g"));
  EXPECT_TRUE(has("groups", "default"));
  EXPECT_EQ(storage().getWord("walk")->groupId, "default");
  EXPECT_EQ(storage().getWord("walk")->interval, 12);
  // Stops the test if the sentence was removed with its group, before the next lines use the
  // record.
  ASSERT_TRUE(has("sentences", "s1"));
  EXPECT_EQ(storage().getSentenceById("s1")->groupId, "default");
  EXPECT_EQ(storage().getSentenceById("s1")->interval, 4);
  EXPECT_TRUE(has("sentences", "s2"));
  EXPECT_TRUE(has("sentence_words", "s2_walk"));
  EXPECT_TRUE(has("review_history", "hg"));
  // The kept choice names a group that is gone: captures and the review tab use "default".
  EXPECT_EQ(storage().currentGroupId(), "default");
  // Reads the boxes from disk again: the new group must have been saved, not only set on the
  // objects in memory.
  reopen();
  EXPECT_EQ(storage().getWord("walk")->groupId, "default");
  EXPECT_EQ(storage().getSentenceById("s1")->groupId, "default");
}

}  // namespace
}  // namespace sonavi::test
