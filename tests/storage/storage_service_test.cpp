// StorageService over real boxes in a temporary directory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "services/cloud/cloud_paths.h"
#include "store/box.h"
#include "store/box_errors.h"
#include "support/fixed_clock.h"
#include "support/store_fixture.h"

namespace sonavi {
namespace {

using test::FixedClock;

// Helpers store a record and hand back the same object the store holds. A later service call by id
// is therefore visible through the returned pointer, while a direct change to a field reaches the
// disk only with save(). Tests that care about what was written call reopen() before reading.
class StorageTest : public test::StoreTest {
 protected:
  std::shared_ptr<AudioFile> file(const QString& id, const QString& folder, std::int64_t order, DateTime created,
                                  bool deleted = false) {
    auto f = std::make_shared<AudioFile>();
    f->id = id;
    f->folderId = folder;
    f->filePath = "/x/" + id;
    f->fileName = id + ".mp3";
    f->createdAt = created;
    f->sortOrder = order;
    f->isDeleted = deleted;
    storage().addAudioFile(f);
    return f;
  }
  // Starts outside the review pool and without a next review date; tests set these fields
  // afterwards and save.
  std::shared_ptr<Sentence> sentence(const QString& id, const QString& audio = "a1") {
    auto s = std::make_shared<Sentence>();
    s->id = id;
    s->audioFileId = audio;
    s->englishText = "Hello " + id;
    s->chineseText = "你好";
    storage().addSentences({s});
    return s;
  }
  // Stands still until a test advances it, so timestamps can be compared for equality.
  FixedClock clock{DateTime::utc(2024, 6, 1, 8, 0)};
};

TEST_F(StorageTest, SettingsDefaultWithoutStoringThenCachedAndSaved) {
  auto s = storage().getSettings();
  EXPECT_DOUBLE_EQ(s->minSentenceDuration, 3.0);
  EXPECT_TRUE(s->skipNonConversation);
  EXPECT_FALSE(box("settings").containsKey("app_settings")) << "defaults are not stored by reading";
  EXPECT_EQ(storage().getSettings(), s) << "the same cached instance";
  s->playMode = true;
  storage().saveSettings(s);
  // Without this the next read would return the cached object, which already has the new value
  // whether or not it was saved.
  reopen();
  EXPECT_TRUE(storage().getSettings()->playMode);
}

TEST_F(StorageTest, WhatTheCloudServicesFetchStaysInTheTestsOwnFolder) {
  // Dictionary entries, pronunciations and downloads go below this folder;
  // the user's real data folder is never written by a test.
  const QString documents = CloudPaths::documentsDirectory();
  // The slash is part of the prefix, so a sibling folder whose name merely begins with the same
  // text does not pass.
  EXPECT_TRUE(documents == _dir.path() || documents.startsWith(_dir.path() + QLatin1Char('/')))
      << documents.toStdString();
}

TEST_F(StorageTest, LoopModePerFolder) {
  EXPECT_EQ(storage().getLoopModeForFolder("f1"), LoopMode::off);
  storage().saveLoopModeForFolder("f1", LoopMode::one);
  storage().saveLoopModeForFolder("f2", LoopMode::all);
  storage().saveLoopModeForFolder("f3", LoopMode::off);
  reopen();
  EXPECT_EQ(storage().getSettings()->folderLoopModes->value("f1"), "one");
  EXPECT_EQ(storage().getLoopModeForFolder("f1"), LoopMode::one);
  EXPECT_EQ(storage().getLoopModeForFolder("f2"), LoopMode::all);
  EXPECT_EQ(storage().getLoopModeForFolder("f3"), LoopMode::off);
  EXPECT_EQ(storage().getLoopModeForFolder("unknown"), LoopMode::off);
  auto s = storage().getSettings();
  // The map takes any text, so a name that matches no mode has to read as off. The entry is put
  // into the cached settings without saving, and the next call sees it because it works on the
  // same object.
  s->folderLoopModes->insert("f4", "sideways");
  EXPECT_EQ(storage().getLoopModeForFolder("f4"), LoopMode::off);
}

TEST_F(StorageTest, FoldersAreListedInKeyOrderWithoutDeletedOnes) {
  // Inserted out of order, so a listing in insertion order would fail.
  for (const char* id : {"c", "a", "b"}) {
    auto f = std::make_shared<Folder>();
    f->id = id;
    f->name = QStringLiteral("文件夹 %1").arg(id);
    f->createdAt = clock.now();
    storage().addFolder(f);
  }
  // Moves time past the creation stamps; otherwise the check on updatedAt could not tell a
  // deletion stamp from the original one.
  clock.advanceSeconds(60);
  storage().deleteFolder("b");
  storage().deleteFolder("missing");
  std::vector<QString> ids;
  for (const auto& f : storage().getAllFolders()) ids.push_back(f->id);
  EXPECT_EQ(ids, (std::vector<QString>{"a", "c"}));
  auto b = storage().getFolder("b");
  ASSERT_TRUE(b) << "a deleted folder is still there for sync";
  EXPECT_TRUE(b->isDeleted);
  EXPECT_EQ(b->updatedAt, clock.now());
}

// File y comes first with order 0. Files x and z share order 1, so creation time decides and x,
// created four seconds earlier, precedes z.
TEST_F(StorageTest, AudioFilesSortBySortOrderThenCreation) {
  const DateTime t = clock.now();
  file("z", "f1", 1, t.addSeconds(5));
  file("y", "f1", 0, t.addSeconds(9));
  file("x", "f1", 1, t.addSeconds(1));
  file("w", "f1", 7, t, true);
  file("v", "f2", 3, t);
  std::vector<QString> ids;
  for (const auto& f : storage().getAudioFilesByFolder("f1")) ids.push_back(f->id);
  EXPECT_EQ(ids, (std::vector<QString>{"y", "x", "z"}));
  // The deleted file w has order 7 and would raise the maximum if it counted. A folder without
  // files gives -1, so that one more than the maximum is 0 for its first file.
  EXPECT_EQ(storage().getMaxSortOrder("f1"), 1) << "deleted files do not count";
  EXPECT_EQ(storage().getMaxSortOrder("empty"), -1);
  EXPECT_EQ(storage().getAllAudioFiles().size(), 4u);
}

TEST_F(StorageTest, UpdateOrderStampsAndSavesEachFile) {
  auto a = file("a", "f1", 0, clock.now());
  auto b = file("b", "f1", 1, clock.now());
  clock.advanceSeconds(30);
  a->sortOrder = 1;
  b->sortOrder = 0;
  // The caller assigns the new positions beforehand; the call stamps and saves the files and does
  // not derive an order from the list.
  storage().updateAudioFilesOrder({b, a});
  EXPECT_EQ(a->updatedAt, clock.now());
  reopen();
  EXPECT_EQ(storage().getAudioFilesByFolder("f1").front()->id, "b");
}

// The list has to be checked as a whole before any file is touched. File a stands ahead of the bad
// entry, so handling the files one by one would stamp and save it before the failure.
TEST_F(StorageTest, ReorderingAFileThatIsNotStoredFailsLikeItsSaveAndChangesNothing) {
  auto a = file("a", "f1", 0, clock.now());
  const DateTime stamped = a->updatedAt;
  auto stray = std::make_shared<AudioFile>(*a);  // a copy, never added
  stray->id = "stray";
  stray->sortOrder = 5;
  clock.advanceSeconds(30);
  // Changed only in memory. After the reopen the stored value is still 0, which proves that the
  // failed call did not save it.
  a->sortOrder = 1;
  EXPECT_THROW(storage().updateAudioFilesOrder({a, stray}), BoxError);
  EXPECT_FALSE(storage().getAudioFile("stray")) << "not quietly added";
  EXPECT_EQ(a->updatedAt, stamped) << "no file of the list was changed";
  reopen();
  EXPECT_EQ(storage().getAudioFile("a")->sortOrder, 0);
}

// Deleting always marks the record, but the file on disk goes only when its storage type is
// internal. The three cases are an internal copy, a file left at the default type, and an internal
// record whose file is already missing.
TEST_F(StorageTest, DeleteAudioFileRemovesOnlyAppOwnedCopies) {
  const QString internalPath = _dir.file("owned.mp3");
  const QString externalPath = _dir.file("users.mp3");
  test::writeAll(internalPath, "ID3");
  test::writeAll(externalPath, "ID3");
  auto owned = file("owned", "f1", 0, clock.now());
  owned->filePath = internalPath;
  owned->storageType = StorageType::internal;
  owned->save();
  auto users = file("users", "f1", 1, clock.now());
  users->filePath = externalPath;
  users->save();
  auto gone = file("gone", "f1", 2, clock.now());
  gone->filePath = _dir.file("not-there.mp3");
  gone->storageType = StorageType::internal;
  gone->save();

  // Capturing starts after the setup, so the log holds just the output of the three deletions.
  testing::internal::CaptureStderr();
  storage().deleteAudioFile("owned");
  storage().deleteAudioFile("users");
  storage().deleteAudioFile("gone");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(QFile::exists(internalPath));
  EXPECT_TRUE(QFile::exists(externalPath)) << "a file the user imported is never deleted";
  EXPECT_NE(log.find("[StorageService] 已删除本地文件: " + internalPath.toStdString()), std::string::npos);
  EXPECT_EQ(log.find("not-there"), std::string::npos) << "a missing file prints nothing";
  for (const char* id : {"owned", "users", "gone"}) EXPECT_TRUE(storage().getAudioFile(id)->isDeleted) << id;
}

// One copy under the data directory and the records that point at it,
// some through another spelling of its path.
class SharedCopyTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    QDir().mkpath(_dir.file("sync/L"));
    copy = _dir.file("sync/L/01.mp3");
    test::writeAll(copy, "lesson one");
    // The alias makes the same file reachable under a path with different text. If the link could
    // not be made, the tests on other spellings would have nothing to compare, so the setup stops
    // here.
    ASSERT_TRUE(QFile::link(_dir.file("sync"), _dir.file("alias")));
  }
  // Stores a record that claims the path as an internal copy, which makes the file a candidate for
  // removal when the record is deleted. The path need not exist.
  std::shared_ptr<AudioFile> pointing(const QString& id, const QString& path, bool deleted = false) {
    auto f = file(id, "f1", 0, clock.now(), deleted);
    f->filePath = path;
    f->storageType = StorageType::internal;
    f->save();
    return f;
  }
  QString copy;
};

// Paths must be compared by the file they lead to, not by their text: dot segments and a linked
// folder both arrive at the same copy. The record named in the call is left out, as are deleted
// records.
TEST_F(SharedCopyTest, PathUsedByAnotherLiveFile) {
  pointing("self", copy);
  pointing("gone", copy, /*deleted=*/true);
  pointing("dotted", _dir.file("sync/L/../L/./01.mp3"));
  pointing("linked", _dir.file("alias/L/01.mp3"));
  pointing("other", _dir.file("sync/L/02.mp3"));
  pointing("none", "");
  struct Case {
    const char* what;
    QString path;
    QString except;
    bool used;
  };
  // An empty path matches nothing, even though the record "none" has an empty path as well.
  const Case cases[] = {
      {"two other spellings point at it", copy, "self", true},
      {"the same, asked through a link", _dir.file("alias/L/01.mp3"), "self", true},
      {"a file nobody else has", _dir.file("sync/L/02.mp3"), "other", false},
      {"a file no record has", _dir.file("sync/L/03.mp3"), "", false},
      {"no path at all", "", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(storage().isLocalPathUsedByOther(c.path, c.except), c.used) << c.what;
  // The copy stays on disk through both deletions because "self" still points at it. Only the
  // answer for everyone except "self" changes, once the last other live record is gone.
  storage().deleteAudioFile("dotted");
  EXPECT_TRUE(storage().isLocalPathUsedByOther(copy, "self")) << "the linked spelling is still live";
  storage().deleteAudioFile("linked");
  EXPECT_FALSE(storage().isLocalPathUsedByOther(copy, "self")) << "a deleted record holds nothing";
}

// An internal copy may be shared, so a deletion first asks whether another live record uses the
// path. The second record names the file through the link, which tests that question and the final
// removal with a different spelling.
TEST_F(SharedCopyTest, DeletingOneFileKeepsTheCopyAnotherStillPlays) {
  pointing("lesson1", copy);
  pointing("lesson2", _dir.file("alias/L/01.mp3"));
  testing::internal::CaptureStderr();
  storage().deleteAudioFile("lesson1");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(storage().getAudioFile("lesson1")->isDeleted);
  ASSERT_TRUE(QFile::exists(copy)) << "lesson two keeps its only copy";
  EXPECT_EQ(test::readAll(copy), "lesson one");
  EXPECT_NE(log.find("[StorageService] 文件仍被其他音频使用，不删除: " + copy.toStdString()), std::string::npos) << log;

  storage().deleteAudioFile("lesson2");
  EXPECT_FALSE(QFile::exists(copy)) << "the last record to go takes the copy with it";
}

// A sentence is due if its next review lies strictly in the past, whether or not it is in the
// pool, or if it is in the pool and has no date yet. That admits s_1 and s_2, and s_4 when no
// group is given. A date equal to now, as in s_5, is not due yet.
TEST_F(StorageTest, DueSentencesRule) {
  const DateTime now = clock.now();
  auto inPoolNeverScheduled = sentence("s_1");
  inPoolNeverScheduled->inReviewPool = true;
  inPoolNeverScheduled->save();
  auto pastNotInPool = sentence("s_2");
  pastNotInPool->nextReview = now.addSeconds(-1);
  pastNotInPool->save();
  auto future = sentence("s_3");
  future->inReviewPool = true;
  future->nextReview = now.addSeconds(60);
  future->save();
  auto otherGroup = sentence("s_4");
  otherGroup->inReviewPool = true;
  otherGroup->groupId = "group_1";
  otherGroup->save();
  auto exactlyNow = sentence("s_5");
  exactlyNow->nextReview = now;
  exactlyNow->save();
  sentence("s_6");  // never in the pool, never scheduled
  auto removed = sentence("s_7");
  storage().addSentenceToReviewPool("s_7", "default");
  // Removal does three things at once: it clears the pool flag, marks the record deleted and moves
  // the next review to a date that never comes due.
  storage().removeSentenceFromReviewPool("s_7");

  auto ids = [](const std::vector<std::shared_ptr<Sentence>>& list) {
    std::vector<QString> out;
    for (const auto& s : list) out.push_back(s->id);
    return out;
  };
  EXPECT_EQ(ids(storage().getDueSentences(QString("default"))), (std::vector<QString>{"s_1", "s_2"}));
  EXPECT_EQ(ids(storage().getDueSentences(std::nullopt)), (std::vector<QString>{"s_1", "s_2", "s_4"}));
  EXPECT_FALSE(removed->inReviewPool);
  EXPECT_TRUE(removed->isDeleted);
  EXPECT_EQ(*removed->nextReview, AppDateUtils::neverDue());
  // Seven sentences were added to this file, and only s_7 was removed.
  EXPECT_EQ(storage().getSentencesByAudio("a1").size(), 6u) << "a removed sentence leaves its file's list";
}

// Joining the pool starts a schedule only where none exists: the fresh sentence gets interval 1
// and is dated now. The scheduled one keeps interval, ease and date, 1 June plus four days, and
// takes just the new group and a new stamp.
TEST_F(StorageTest, AddToPoolKeepsAnExistingSchedule) {
  auto fresh = sentence("s_1");
  auto scheduled = sentence("s_2");
  scheduled->interval = 9;
  scheduled->easeFactor = 2.1;
  scheduled->nextReview = clock.now().addDays(4);
  scheduled->save();
  clock.advanceSeconds(10);
  storage().addSentenceToReviewPool("s_1", "group_7");
  storage().addSentenceToReviewPool("s_2", "group_7");
  // An unknown id must pass without an error and without disturbing the two records.
  storage().addSentenceToReviewPool("missing", "group_7");
  EXPECT_TRUE(fresh->inReviewPool);
  EXPECT_EQ(fresh->nextReview, clock.now());
  EXPECT_EQ(fresh->interval, 1);
  EXPECT_EQ(scheduled->interval, 9);
  EXPECT_DOUBLE_EQ(scheduled->easeFactor, 2.1);
  EXPECT_EQ(*scheduled->nextReview, DateTime::utc(2024, 6, 5, 8, 0));
  EXPECT_EQ(scheduled->groupId, "group_7");
  EXPECT_EQ(scheduled->updatedAt, clock.now());
}

TEST_F(StorageTest, WordsByGroupAndLeavingThePool) {
  for (auto [w, g] : {std::pair{"run", "default"}, {"apple", "group_1"}, {"zoo", "default"}}) {
    auto word = std::make_shared<Word>();
    word->word = w;
    word->groupId = g;
    word->nextReview = clock.now();
    storage().addWord(word);
  }
  EXPECT_EQ(storage().getAllWords().size(), 3u);
  EXPECT_EQ(storage().getAllWords(QString("default")).size(), 2u);
  // The record is only marked, so it can still be fetched by its word while the group listing
  // drops from two to one.
  storage().removeWordFromReviewPool("run");
  EXPECT_EQ(storage().getAllWords(QString("default")).size(), 1u);
  EXPECT_EQ(storage().getWord("run")->nextReview, AppDateUtils::neverDue());
  // Adding the same word again replaces the record.
  auto again = std::make_shared<Word>();
  again->word = "run";
  again->groupId = "default";
  again->nextReview = clock.now();
  // The word itself is the key, so the new object takes the place of the marked one and its own
  // unset deletion flag makes the word live again.
  storage().addWord(again);
  EXPECT_FALSE(storage().getWord("run")->isDeleted);
}

// The key joins sentence and word, so one sentence can link to several words. Results follow key
// order: s_1 comes before s_2 although it was added later.
TEST_F(StorageTest, SentenceWordLinksByWord) {
  for (auto [s, w] : {std::pair{"s_2", "run"}, {"s_1", "run"}, {"s_1", "fast"}}) {
    auto link = std::make_shared<SentenceWord>();
    link->sentenceId = s;
    link->word = w;
    link->addedAt = clock.now();
    storage().addSentenceWord(link);
  }
  EXPECT_TRUE(box("sentence_words").containsKey("s_1_run"));
  auto links = storage().getByWord("run");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->sentenceId, "s_1");
}

TEST_F(StorageTest, GroupsByCreationTime) {
  storage().addGroup(Group::defaultGroup());
  auto hidden = std::make_shared<Group>();
  hidden->id = "group_deleted";
  hidden->name = "已删除";
  // The oldest of all, so it would head the list if deleted groups were not skipped.
  hidden->createdAt = clock.now().addSeconds(-999);
  hidden->isDeleted = true;
  storage().addGroup(hidden);
  for (auto [id, secondsAgo] : {std::pair{"group_b", 100}, {"group_a", 200}}) {
    auto g = std::make_shared<Group>();
    g->id = id;
    g->name = id;
    g->createdAt = clock.now().addSeconds(-secondsAgo);
    storage().addGroup(g);
  }
  std::vector<QString> ids;
  for (const auto& g : storage().getAllGroups()) ids.push_back(g->id);
  // Oldest first: 200 seconds ago, then 100, then the default group. Sorting by id would have put
  // "default" in front.
  EXPECT_EQ(ids, (std::vector<QString>{"group_a", "group_b", "default"}));
}

TEST_F(StorageTest, PlaybackStatesMostRecentIgnoresEmptyFiles) {
  // The direct save keeps the timestamp given here, which lets the test set the age of each state
  // in minutes.
  auto state = [&](const QString& folder, const QString& audio, int minutesAgo) {
    auto s = std::make_shared<PlaybackState>();
    s->folderId = folder;
    s->audioFileId = audio;
    s->fileName = audio;
    s->updatedAt = clock.now().addSeconds(-60 * minutesAgo);
    storage().savePlaybackStateDirect(s);
  };
  EXPECT_FALSE(storage().getMostRecentPlaybackState());
  state("f1", "a1", 10);
  // The newest state but with no audio file, so there is nothing to resume and f3, five minutes
  // old, wins.
  state("f2", "", 1);
  state("f3", "a3", 5);
  EXPECT_EQ(storage().getMostRecentPlaybackState()->folderId, "f3");
  storage().deletePlaybackState("f3");
  // Playback states leave the box entirely, unlike folders, audio files and sentences, which stay
  // behind as marked records.
  EXPECT_FALSE(box("playback_states").containsKey("f3")) << "a real removal";
  EXPECT_EQ(storage().getMostRecentPlaybackState()->folderId, "f1");
}

// Lookups of an unknown id return null, and changes to one must not throw. The empty boxes at the
// end show that none of these calls created a record on the way.
TEST_F(StorageTest, MissingRecordsAreAbsentAndTheirMutationsDoNothing) {
  EXPECT_FALSE(storage().getFolder("x"));
  EXPECT_FALSE(storage().getSentenceById("x"));
  EXPECT_FALSE(storage().getWord("x"));
  EXPECT_FALSE(storage().getPlaybackState("x"));
  storage().deleteWord("x");
  storage().deleteSentence("x");
  storage().removeSentenceFromReviewPool("x");
  storage().removeWordFromReviewPool("x");
  storage().deleteAudioFile("x");
  EXPECT_EQ(box("words").length(), 0u);
  EXPECT_EQ(box("sentences").length(), 0u);
}

}  // namespace
}  // namespace sonavi
