/*
 * Checks how FolderProvider creates, lists, renames and deletes folders on top of the store from
 * the LibraryTest fixture. The tests act through _folders and then look at the returned records or
 * read them back through storage(). Some steps write to the store directly, to prepare records or
 * to take a folder away without the provider's part in it. Deletion marks folders, files and
 * sentences with isDeleted instead of dropping them, and the assertions rely on such records
 * staying readable.
 */
#include <QSignalSpy>

#include "library_fixture.h"

namespace sonavi {
namespace {

using test::LibraryTest;

using FolderProviderTest = LibraryTest;

TEST_F(FolderProviderTest, CreateKeepsTheNameAsEnteredAndNumbersAfterTheLiveFolders) {
  QSignalSpy changed(_folders.get(), &FolderProvider::changed);
  const auto first = _folders->createFolder(QStringLiteral("  晨读  "));
  const auto gone = _folders->createFolder(QStringLiteral("旧"));
  // Goes straight to the store, so the three signals counted below come from the three
  // createFolder calls alone.
  storage().deleteFolder(gone->id);
  // A name made of blanks is neither trimmed nor refused. With one live folder left at position 0,
  // this folder gets 1.
  const auto third = _folders->createFolder(QStringLiteral("   "));

  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(first->name, "  晨读  ");
  EXPECT_EQ(first->sortOrder, 0);
  EXPECT_EQ(third->sortOrder, 1);  // the deleted folder does not count
  EXPECT_EQ(third->name, "   ");
  // QUuid::fromString gives a null id for text it cannot parse, so this line checks the format and
  // the next one that the id is a random (version 4) UUID.
  EXPECT_FALSE(QUuid::fromString(first->id).isNull());
  EXPECT_EQ(QUuid::fromString(first->id).version(), QUuid::Random);
  ASSERT_EQ(_folders->folders().size(), 2u);
}

TEST_F(FolderProviderTest, FoldersAreListedInTheOrderTheyWereCreated) {
  // Ids sort the other way round from the creation times.
  const struct {
    const char* id;
    DateTime created;
  } rows[] = {{"f-a", DateTime::utc(2024, 5, 3)}, {"f-b", DateTime::utc(2024, 5, 1, 9)}, {"f-c", DateTime::utc(2024, 5, 2)},
              {"f-d", DateTime::utc(2024, 5, 1, 8)}};
  for (const auto& row : rows) {
    auto folder = std::make_shared<Folder>();
    folder->id = QString::fromLatin1(row.id);
    folder->name = folder->id;
    // Only the creation time differs in a way that explains the expected order: f-d (1 May,
    // 08:00), f-b (1 May, 09:00), f-c (2 May), f-a (3 May). Two rows share a day, so comparing
    // dates without the time of day would not be enough.
    folder->createdAt = row.created;
    storage().addFolder(folder);
  }
  QStringList ids;
  for (const auto& folder : _folders->folders()) ids << folder->id;
  EXPECT_EQ(ids, QStringList({"f-d", "f-b", "f-c", "f-a"}));
}

TEST_F(FolderProviderTest, RenameChangesNameAndTimeAndRefusesAMissingFolder) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  // Copied by value before the rename, so the comparison holds even if the store changes and
  // returns the same object.
  const DateTime before = folder->updatedAt;
  QSignalSpy changed(_folders.get(), &FolderProvider::changed);
  _folders->renameFolder(folder->id, QStringLiteral("夜读"));
  EXPECT_EQ(storage().getFolder(folder->id)->name, "夜读");
  EXPECT_GT(storage().getFolder(folder->id)->updatedAt.micros, before.micros);
  EXPECT_EQ(changed.count(), 1);

  storage().deleteFolder(folder->id);
  // The deleted folder's record still exists, so the provider has to look at isDeleted and not
  // just at whether a record is found. The unknown id below covers the case without a record.
  EXPECT_THROW(_folders->renameFolder(folder->id, QStringLiteral("x")), std::runtime_error);
  EXPECT_THROW(_folders->renameFolder(QStringLiteral("nope"), QStringLiteral("x")), std::runtime_error);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(FolderProviderTest, DeleteRemovesFilesOwnCopiesPlaybackAndSentencesButKeepsForeignFilesAndTheReviewLog) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  const QString owned = _dir.file(QStringLiteral("owned.mp3"));
  test::writeAll(owned, "ID3");
  const QString foreign = outsideFile(QStringLiteral("users.mp3"));
  const auto a = addFile(folder->id, QStringLiteral("a.mp3"), 60, StorageType::internal, owned);
  // Marked internal, yet its path lies outside the data directory: the storage type alone must not
  // be enough to remove a file from disk.
  const auto b = addFile(folder->id, QStringLiteral("b.mp3"), 60, StorageType::internal, foreign);
  const auto c = addFile(folder->id, QStringLiteral("c.mp3"), 60, StorageType::external, foreign);
  addSentence(a->id, QStringLiteral("s_1"));
  addSentence(c->id, QStringLiteral("s_2"));
  storage().addSentenceToReviewPool(QStringLiteral("s_1"), QStringLiteral("default"));
  storage().addSentenceToReviewPool(QStringLiteral("s_2"), QStringLiteral("default"));
  auto review = std::make_shared<ReviewHistory>();
  review->id = QStringLiteral("r_1");
  review->itemType = QStringLiteral("sentence");
  review->itemId = QStringLiteral("s_1");
  review->rating = QStringLiteral("good");
  review->reviewedAt = AppDateUtils::now();
  review->groupId = QStringLiteral("default");
  storage().addReviewHistory(review);
  // A second folder with its own file and pooled sentence shows that the deletion stays within the
  // folder it was given.
  const auto other = addFolder(QStringLiteral("夜读"));
  const auto kept = addFile(other->id, QStringLiteral("d.mp3"));
  addSentence(kept->id, QStringLiteral("s_3"));
  storage().addSentenceToReviewPool(QStringLiteral("s_3"), QStringLiteral("default"));
  savePlayback(folder->id, a->id, QStringLiteral("a.mp3"), 1000, 2000);

  _folders->deleteFolderWithContents(folder->id);

  for (const auto& file : {a, b, c}) EXPECT_TRUE(storage().getAudioFile(file->id)->isDeleted);
  EXPECT_FALSE(QFile::exists(owned));
  // A path from elsewhere (a synced record) is never deleted from disk.
  EXPECT_TRUE(QFile::exists(foreign));
  // Unlike the records above, the playback state is gone altogether and not merely marked.
  EXPECT_EQ(storage().getPlaybackState(folder->id), nullptr);
  EXPECT_TRUE(storage().getFolder(folder->id)->isDeleted);
  // Its sentences leave the review pool; those of other folders stay.
  for (const char* id : {"s_1", "s_2"}) {
    ASSERT_NE(storage().getSentenceById(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_TRUE(storage().getSentenceById(QString::fromLatin1(id))->isDeleted) << id;
  }
  const auto due = storage().getDueSentences(QStringLiteral("default"));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0]->id, "s_3");
  // The history of s_1 outlives the sentence, so past reviews are still found by item.
  EXPECT_EQ(storage().getReviewHistoryByItem(QStringLiteral("sentence"), QStringLiteral("s_1")).size(), 1u);
}

}  // namespace
}  // namespace sonavi
