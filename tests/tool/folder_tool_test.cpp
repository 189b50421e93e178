// sonavi-tool folder add / rename / delete: each change read back from the boxes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "data_tool_fixture.h"
#include "store/box.h"

namespace sonavi {
namespace {

using test::outputLines;
using test::ToolRun;

// Stores folders and audio files directly, lets sonavi-tool change them through change(), and
// reads the records back from the reopened boxes. The time taken before each run is the lower
// bound for the stamps that the tool, a process with its own clock reading, must leave on what it
// changed. The delete test also puts real files on disk, since a folder's records and the audio
// they point to follow different rules.
class FolderToolTest : public test::DataToolTest {
 protected:
  std::shared_ptr<Folder> storeFolder(const QString& id, const QString& name, std::int64_t order) {
    auto f = std::make_shared<Folder>();
    f->id = id;
    f->name = name;
    f->createdAt = AppDateUtils::now();
    f->sortOrder = order;
    storage().addFolder(f);
    return f;
  }
  // Every file gets the same fileName, so tests tell files apart by id and path.
  std::shared_ptr<AudioFile> storeFile(const QString& id, const QString& folderId, const QString& path,
                                       StorageType type) {
    auto f = std::make_shared<AudioFile>();
    f->id = id;
    f->folderId = folderId;
    f->fileName = "01.mp3";
    f->filePath = path;
    f->storageType = type;
    f->createdAt = AppDateUtils::now();
    storage().addAudioFile(f);
    return f;
  }
};

TEST_F(FolderToolTest, AddPrintsTheNewFoldersId) {
  storeFolder("f-old", "旧目录", 0);
  const DateTime before = AppDateUtils::now();
  const ToolRun r = change({"folder", "add", "晨读 1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = outputLines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  const QString id = QString::fromStdString(lines[0]);
  // QUuid::fromString gives a null id for text it cannot parse, so this checks the printed line's
  // format.
  EXPECT_FALSE(QUuid::fromString(id).isNull()) << lines[0];
  const auto folder = storage().getFolder(id);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->name, "晨读 1") << "the name as given, spaces and all";
  EXPECT_EQ(folder->sortOrder, 1) << "after the one folder there was";
  EXPECT_FALSE(folder->isDeleted);
  EXPECT_FALSE(folder->updatedAt.isBefore(before)) << "stamped, so the next push takes it";

  // Names need not be unique: the same name again makes another folder with its own id, and f-old
  // plus these two gives 3.
  const ToolRun again = change({"folder", "add", "晨读 1"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(outputLines(again.out).at(0), lines[0]) << "a second folder of the same name";
  EXPECT_EQ(storage().getAllFolders().size(), 3u);
}

TEST_F(FolderToolTest, RenameChangesOnlyTheNameAndStamps) {
  // Order 4 is neither the default position of a lone folder nor its count, so a rename that
  // renumbered the folder would show up below.
  const auto kept = storeFolder("f1", "旧名", 4);
  const DateTime created = kept->createdAt;
  const DateTime before = AppDateUtils::now();
  const ToolRun r = change({"folder", "rename", "f1", "新名"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(outputLines(r.out).size(), 1u) << r.out;
  const auto folder = storage().getFolder("f1");
  EXPECT_EQ(folder->name, "新名");
  EXPECT_EQ(folder->sortOrder, 4);
  EXPECT_EQ(folder->createdAt.millis(), created.millis()) << "kept (times are stored to the millisecond)";
  EXPECT_FALSE(folder->updatedAt.isBefore(before));
}

// As the library tab deletes a folder: its files (and the copies the app
// owns, unless another live file still plays one), its playback state and
// the folder go; sentences and other folders stay.
TEST_F(FolderToolTest, DeleteTakesTheFolderWithItsFiles) {
  // mkpath creates both levels, sync and F, so that the copies written next have a directory to go
  // into.
  QDir().mkpath(_dir.file("sync/F"));
  const QString owned = _dir.file("sync/F/a_01.mp3");
  const QString shared = _dir.file("sync/F/b_01.mp3");
  const QString users = _dir.file("users.mp3");
  // The content is irrelevant; only whether each file still exists is checked later.
  for (const QString& path : {owned, shared, users}) test::writeAll(path, "ID3");
  storeFolder("F", "晨读", 0);
  storeFolder("G", "精听", 1);
  // Each file stands for one rule. The copy of a is internal and used by nothing else, so it goes;
  // b shares its path with c in folder G, so that copy stays; u is external, so the user's own
  // file stays.
  storeFile("a", "F", owned, StorageType::internal);
  storeFile("b", "F", shared, StorageType::internal);
  storeFile("u", "F", users, StorageType::external);
  storeFile("c", "G", shared, StorageType::internal);
  auto state = std::make_shared<PlaybackState>();
  state->folderId = "F";
  state->audioFileId = "a";
  storage().savePlaybackStateDirect(state);
  auto sentence = std::make_shared<Sentence>();
  sentence->id = "s1";
  sentence->audioFileId = "a";
  // The sentence belongs to file a and must still be found after that file's record is marked
  // deleted.
  storage().addSentences({sentence});
  const DateTime before = AppDateUtils::now();

  const ToolRun r = change({"folder", "delete", "F"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(outputLines(r.out).size(), 1u) << r.out;
  const auto folder = storage().getFolder("F");
  EXPECT_TRUE(folder->isDeleted);
  EXPECT_FALSE(folder->updatedAt.isBefore(before));
  // All three records are marked and stamped, although only one of the files leaves the disk.
  for (const char* id : {"a", "b", "u"}) {
    EXPECT_TRUE(storage().getAudioFile(id)->isDeleted) << id;
    EXPECT_FALSE(storage().getAudioFile(id)->updatedAt.isBefore(before)) << id;
  }
  EXPECT_FALSE(QFile::exists(owned));
  EXPECT_TRUE(QFile::exists(shared)) << "file c of the other folder still plays it";
  EXPECT_TRUE(QFile::exists(users)) << "not the app's copy";
  // The playback state is gone outright, while the folder and its files remain as records with
  // isDeleted set.
  EXPECT_FALSE(storage().getPlaybackState("F"));
  EXPECT_TRUE(storage().getSentenceById("s1"));
  EXPECT_FALSE(storage().getFolder("G")->isDeleted);
  EXPECT_FALSE(storage().getAudioFile("c")->isDeleted);
}

}  // namespace
}  // namespace sonavi
