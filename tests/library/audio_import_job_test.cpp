#include <QDir>
#include <QDirIterator>

#include "library_fixture.h"
#include "screens/library/audio_import_job.h"

namespace sonavi {
namespace {

using test::await;

class AudioImportJobTest : public test::LibraryTest {
 protected:
  QStringList filesIn(const QString& dir) const {
    QStringList names;
    QDirIterator it(dir, QDir::Files);
    while (it.hasNext()) names << QFileInfo(it.next()).fileName();
    names.sort();
    return names;
  }
  AudioImportOutcome run(const QStringList& sources, const AudioImportJob::Progress& progress = nullptr) {
    QDir().mkpath(_target);
    const AudioImportJob::Record record = [this](std::int64_t duration, QString name, QString copy) {
      recorded << name + "=" + QString::number(duration);
      if (name == failingRecord) throw std::runtime_error("记录失败");
      return copy;
    };
    return await(AudioImportJob::run(sources, _target, record, progress, _cancel));
  }

  QString _target = _dir.path() + "/sync/晨读";
  AudioImportJob::CancelFlag _cancel = std::make_shared<std::atomic<bool>>(false);
  QStringList recorded;
  QString failingRecord;
};

// A copy made in pieces on the worker: the progress rises to 100 and the
// bytes arrive whole under the final name, with nothing left under the
// temporary one.
TEST_F(AudioImportJobTest, ALargeFileIsCopiedWholeWithRisingProgress) {
  QByteArray bytes(3 * 1024 * 1024 + 17, 'a');
  for (int i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i / 4096);
  const QString source = outsideFile("long.wav", bytes);
  std::vector<int> percents;
  const auto outcome = run({source}, [&](const AudioImportProgress& p) {
    EXPECT_EQ(p.fileName, "long.wav");
    percents.push_back(p.percent);
  });
  ASSERT_EQ(outcome.importedIds.size(), 1);
  EXPECT_TRUE(outcome.failures.isEmpty());
  EXPECT_EQ(test::readAll(outcome.importedIds[0]), bytes);
  EXPECT_EQ(filesIn(_target).size(), 1);
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

// Cancelled while the second file is about to be copied: the first stays
// imported, the second leaves nothing behind and the third is not touched.
TEST_F(AudioImportJobTest, CancelStopsBeforeTheNextFileAndLeavesNoHalfCopy) {
  const QStringList sources = {outsideFile("a.mp3"), outsideFile("b.mp3", QByteArray(2 << 20, 'b')),
                               outsideFile("c.mp3")};
  const auto outcome = run(sources, [&](const AudioImportProgress& p) {
    if (p.index == 2) _cancel->store(true);
  });
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(recorded, QStringList{"a.mp3=125"});
  ASSERT_EQ(filesIn(_target).size(), 1);
  EXPECT_TRUE(filesIn(_target)[0].endsWith("_a.mp3"));
}

// Files that cannot become records are named with their reason, and no copy
// of them stays in the folder.
TEST_F(AudioImportJobTest, FilesLeftOutAreNamedAndTheirCopiesRemoved) {
  failingRecord = "late.mp3";
  const QStringList sources = {outsideFile("empty.mp3", QByteArray()), outsideFile("late.mp3"), outsideFile("ok.mp3"),
                               _dir.file("vanished.mp3")};
  const auto outcome = run(sources);
  EXPECT_EQ(outcome.importedIds.size(), 1);
  ASSERT_EQ(outcome.failures.size(), 3);
  EXPECT_EQ(outcome.failures[0], "empty.mp3：文件为空");
  EXPECT_EQ(outcome.failures[1], "late.mp3：记录失败");
  EXPECT_EQ(outcome.failures[2], "vanished.mp3：文件不存在");
  ASSERT_EQ(filesIn(_target).size(), 1);
  EXPECT_TRUE(filesIn(_target)[0].endsWith("_ok.mp3"));
}

}  // namespace
}  // namespace sonavi
