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
  storage().deleteFolder(gone->id);
  const auto third = _folders->createFolder(QStringLiteral("   "));

  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(first->name, "  晨读  ");
  EXPECT_EQ(first->sortOrder, 0);
  EXPECT_EQ(third->sortOrder, 1);  // the deleted folder does not count
  EXPECT_EQ(third->name, "   ");
  EXPECT_FALSE(QUuid::fromString(first->id).isNull());
  EXPECT_EQ(QUuid::fromString(first->id).version(), QUuid::Random);
  ASSERT_EQ(_folders->folders().size(), 2u);
}

TEST_F(FolderProviderTest, RenameChangesNameAndTimeAndRefusesAMissingFolder) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  const DateTime before = folder->updatedAt;
  QSignalSpy changed(_folders.get(), &FolderProvider::changed);
  _folders->renameFolder(folder->id, QStringLiteral("夜读"));
  EXPECT_EQ(storage().getFolder(folder->id)->name, "夜读");
  EXPECT_GT(storage().getFolder(folder->id)->updatedAt.micros, before.micros);
  EXPECT_EQ(changed.count(), 1);

  storage().deleteFolder(folder->id);
  EXPECT_THROW(_folders->renameFolder(folder->id, QStringLiteral("x")), std::runtime_error);
  EXPECT_THROW(_folders->renameFolder(QStringLiteral("nope"), QStringLiteral("x")), std::runtime_error);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(FolderProviderTest, DeleteRemovesFilesOwnCopiesAndPlaybackButKeepsSentencesAndForeignFiles) {
  const auto folder = addFolder(QStringLiteral("晨读"));
  const QString owned = _dir.file(QStringLiteral("owned.mp3"));
  test::writeAll(owned, "ID3");
  const QString foreign = outsideFile(QStringLiteral("users.mp3"));
  const auto a = addFile(folder->id, QStringLiteral("a.mp3"), 60, StorageType::internal, owned);
  const auto b = addFile(folder->id, QStringLiteral("b.mp3"), 60, StorageType::internal, foreign);
  const auto c = addFile(folder->id, QStringLiteral("c.mp3"), 60, StorageType::external, foreign);
  addSentence(a->id, QStringLiteral("s_1"));
  savePlayback(folder->id, a->id, QStringLiteral("a.mp3"), 1000, 2000);

  _folders->deleteFolderWithContents(folder->id);

  for (const auto& file : {a, b, c}) EXPECT_TRUE(storage().getAudioFile(file->id)->isDeleted);
  EXPECT_FALSE(QFile::exists(owned));
  // A path from elsewhere (a synced record) is never deleted from disk.
  EXPECT_TRUE(QFile::exists(foreign));
  EXPECT_EQ(storage().getPlaybackState(folder->id), nullptr);
  EXPECT_TRUE(storage().getFolder(folder->id)->isDeleted);
  ASSERT_NE(storage().getSentenceById(QStringLiteral("s_1")), nullptr);
  EXPECT_FALSE(storage().getSentenceById(QStringLiteral("s_1"))->isDeleted);
}

}  // namespace
}  // namespace sonavi
