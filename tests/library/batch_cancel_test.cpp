#include <QSignalSpy>

#include "library_fixture.h"
#include "screens/library/file_list_page.h"
#include "support/held_fakes.h"

namespace sonavi {
namespace {

using test::HeldWaits;
using test::pumpUntil;

class BatchCancelTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    logIn();
    _transfer.downloadDir = _dir.path();
    _folder = addFolder(QStringLiteral("晨读"));
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
      addFile(_folder->id, name, 60, StorageType::external, outsideFile(name));
    }
    _page = std::make_unique<FileListPageState>();
    _page->setDialogHost(&_host);
    _page->setScaffold(&_scaffold);
    _page->setFolderProvider(_folders.get());
    _page->setAudioProvider(_audio.get());
    _page->setTransfer(&_transfer);
    _page->setFolderId(_folder->id);
  }
  void TearDown() override {
    _page.reset();
    LibraryTest::TearDown();
  }
  void answer(const QString& what, const QVariant& value) {
    ASSERT_TRUE(pumpUntil([&] { return !_waits.empty(); })) << "waiting for " << what.toStdString();
    ASSERT_EQ(_waits.oldest(), what);
    _waits.answerOldest(value);
  }

  HeldWaits _waits;
  test::HeldDialogHost _host{_waits};
  test::HeldTransfer _transfer{_waits};
  std::shared_ptr<Folder> _folder;
  std::unique_ptr<FileListPageState> _page;
};

// Cancelled during its first upload, a batch ends with that upload even when
// a new batch begins before the upload returns: it neither goes on with the
// next file nor shows a summary.
TEST_F(BatchCancelTest, ACancelledBatchStaysCancelledWhenAnotherBegins) {
  auto first = _page->batchUploadFlow();
  answer("confirm:批量上传", true);
  ASSERT_TRUE(pumpUntil([&] { return _waits.oldest() == "upload"; }));
  _page->cancelBatch();
  EXPECT_FALSE(_page->isBatchRunning());
  auto second = _page->batchUploadFlow();
  ASSERT_TRUE(pumpUntil([&] { return _waits.size() == 2; }));
  // The new batch begins while the cancelled one's upload is still running.
  ASSERT_TRUE(_waits.answerFirst("confirm:批量上传", true));
  ASSERT_TRUE(pumpUntil([&] { return _waits.size() == 2; }));
  EXPECT_TRUE(_page->isBatchRunning());

  answer("upload", "audio/a");  // the cancelled batch's last upload
  ASSERT_TRUE(pumpUntil([&] { return first.isReady(); }));
  // Only the new batch's upload of a.mp3 is open: the old batch went no further.
  ASSERT_EQ(_waits.size(), 1u);
  EXPECT_EQ(_waits.oldest(), "upload");
  EXPECT_EQ(_host.shown, 2);  // the two questions, no summary of the cancelled batch
  EXPECT_TRUE(_page->isBatchRunning());

  answer("upload", "audio/a2");
  answer("upload", "audio/b");
  answer("upload", "audio/c");
  answer("confirm:批量上传", true);  // the one summary
  ASSERT_TRUE(pumpUntil([&] { return second.isReady(); }));
  EXPECT_TRUE(_waits.empty());
  EXPECT_EQ(_host.shown, 3);
  EXPECT_FALSE(_page->isBatchRunning());
}

}  // namespace
}  // namespace sonavi
