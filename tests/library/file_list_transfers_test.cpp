/*
 * Runs the single-file and batch upload and download flows of FileListPageState against an
 * in-memory transfer service and checks what the user sees and what is stored. The fixture wires
 * the page to a scripted dialog host, a file picker, providers and the fake service, then collects
 * progress texts whenever the page signals a rebuild. A typical test creates records and local
 * files, queues dialog answers in the order the dialogs will appear, awaits a flow, and compares
 * dialog titles, snack bars, transfer calls and saved records. Answers are matched by position, so
 * a dialog added to or dropped from a flow shifts the answers that follow it.
 */
#include <QCryptographicHash>
#include <QFileInfo>
#include <stdexcept>

#include "library_fixture.h"
#include "screens/library/file_list_page.h"

namespace sonavi {
namespace {

using test::await;
using test::LibraryTest;

// The service side of the transfers, scripted: stored objects by key, a
// switch to make the service unreachable, uploads and downloads that
// report progress and may fail.
class FakeTransfer : public AudioTransfer {
 public:
  // Filled through store() alone. An upload hands out a key but adds no entry here, so a later
  // getFileInfo for that key finds nothing unless the test stores it.
  std::map<QString, QVariantMap> objects;
  // Read by getFileInfo alone: uploads and downloads still work while it is set.
  bool unreachable = false;
  std::set<QString> failingUploads;  // file paths whose upload fails
  // Runs in the middle of an upload, after the 50% report and before the outcome is decided, so a
  // test can act on the page while a file is under way.
  std::function<void()> duringUpload;
  QStringList infoCalls;
  QStringList uploaded;
  QStringList downloaded;
  QString downloadDir;
  // Numbers the keys of successful uploads, so the first one in a test gets audio/key-1; a failed
  // upload uses up no number.
  int nextKey = 1;

  // Has three outcomes the page must tell apart: an exception when the service can't be reached,
  // nullopt when the key is unknown, and the stored size and MD5 otherwise. The call is logged
  // before any of them, so infoCalls also holds lookups that failed. As this is a coroutine, the
  // exception surfaces where the caller awaits the task.
  QCoro::Task<std::optional<QVariantMap>> getFileInfo(QString objectKey) override {
    infoCalls << objectKey;
    if (unreachable) throw std::runtime_error("connection error");
    const auto it = objects.find(objectKey);
    if (it == objects.end()) co_return std::nullopt;
    co_return it->second;
  }
  QCoro::Task<QString> getFileMd5(QString path) override { co_return md5Of(test::readAll(path)); }
  QCoro::Task<QString> uploadAudio(QString path, QString folderId, Progress progress) override {
    Q_UNUSED(folderId);
    progress(0, 0);  // no total: ignored
    progress(50, 100);
    if (duringUpload) duringUpload();
    // Thrown before the path is recorded, so uploaded lists successes only.
    if (failingUploads.count(path)) throw std::runtime_error("文件超过 10MB 限制，无法上传");
    uploaded << path;
    co_return QStringLiteral("audio/key-%1").arg(nextKey++);
  }
  QCoro::Task<QString> downloadAudio(QString objectKey, QString folderName, QString audioFileId, QString fileName,
                                     Progress progress) override {
    // One third gives a fraction that has to be cut to a whole number: the tests expect 33%.
    progress(1, 3);
    downloaded << objectKey;
    const QString path = downloadDir + "/" + folderName + "_" + audioFileId + "_" + fileName;
    // The content is made from the key and is not the bytes passed to store(), so the written copy
    // does not match the MD5 that getFileInfo reports for that object.
    test::writeAll(path, "downloaded " + objectKey.toUtf8());
    co_return path;
  }
  QString friendlyError(const std::exception& error) const override { return QString::fromUtf8(error.what()); }

  // Both getFileMd5 and store() go through this, so local and remote digests share the same
  // lowercase hex form and equal bytes compare equal.
  static QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  }
  // Stores `bytes` under `key` as the service would describe them.
  void store(const QString& key, const QByteArray& bytes) {
    objects[key] = {{"fileSize", static_cast<qint64>(bytes.size())}, {"md5", md5Of(bytes)}};
  }
};

class FileListTransfersTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    logIn();
    _transfer.downloadDir = _dir.path();
    _folder = addFolder(QStringLiteral("晨读"));
    _page = std::make_unique<FileListPageState>();
    _page->setDialogHost(&_host);
    _page->setScaffold(&_scaffold);
    _page->setFilePicker(&_picker);
    _page->setFolderProvider(_folders.get());
    _page->setAudioProvider(_audio.get());
    _page->setTransfer(&_transfer);
    _page->setFolderId(_folder->id);
    // Progress texts are transient, so they are gathered at each rebuild instead of being read
    // after the flow ends. Repeats are dropped and first-seen order is kept, which lets tests
    // compare exact lists however often the page rebuilds. Connecting after the setters leaves out
    // rebuilds they might cause.
    QObject::connect(_page.get(), &FileListPageState::rebuilt, [this] {
      for (const QVariant& row : _page->rows()) {
        const QString subtitle = row.toMap().value("subtitle").toString();
        if (row.toMap().value("subtitleIsProgress").toBool() && !_progress.contains(subtitle)) _progress << subtitle;
      }
      if (!_page->batchStatus().isEmpty() && !_batchLines.contains(_page->batchStatus())) _batchLines << _page->batchStatus();
    });
  }
  void TearDown() override {
    // The page holds raw pointers to the base fixture's providers, so it has to go before the base
    // class tears down.
    _page.reset();
    LibraryTest::TearDown();
  }
  // A local file of the folder with the given content.
  std::shared_ptr<AudioFile> localFile(const QString& name, const QByteArray& bytes,
                                       std::optional<QString> objectKey = std::nullopt) {
    const QString path = _dir.file(name);
    test::writeAll(path, bytes);
    // A file with an object key starts as internal, one without as external. The key is set on the
    // record afterwards, which is why the record is saved once more.
    auto file = addFile(_folder->id, name, 60, objectKey ? StorageType::internal : StorageType::external, path);
    file->objectKey = objectKey;
    storage().addAudioFile(file);
    return file;
  }
  QVariantMap row(int i) { return _page->rows().at(i).toMap(); }
  QStringList titles() const {
    QStringList list;
    for (const auto& c : _host.confirms) list << c.title;
    return list;
  }

  FakeTransfer _transfer;
  std::shared_ptr<Folder> _folder;
  std::unique_ptr<FileListPageState> _page;
  QStringList _progress;
  QStringList _batchLines;
};

TEST(FileSizeText, BytesKilobytesMegabytes) {
  // The unit is chosen from the raw byte count, before rounding: 1,048,575 is still below one
  // megabyte, so it prints as 1024.0 KB and not 1.0 MB. The last case is one byte over ten
  // megabytes and still reads 10.0 MB, which is why the size refusals below quote that figure.
  const std::vector<std::pair<std::int64_t, QString>> cases = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1'048'575, "1024.0 KB"}, {1'048'576, "1.0 MB"},
      {15'728'640, "15.0 MB"}, {10'485'761, "10.0 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FileListPageState::formatFileSize(bytes), text) << bytes;
}

TEST_F(FileListTransfersTest, UploadButtonFollowsTheDiskAndTheTenMegabyteLimit) {
  // 10 * 1024 * 1024 = 10,485,760 bytes is the largest size accepted; one byte more is refused.
  // The oversized file has an object key, which shows that the download button depends on the key
  // and not on the local size.
  localFile("exact.mp3", QByteArray(10'485'760, 'a'));
  localFile("over.mp3", QByteArray(10'485'761, 'a'), QStringLiteral("audio/k"));
  // The record names a path that is never written, so the disk check fails even though the path
  // isn't empty.
  addFile(_folder->id, "gone.mp3", 60, StorageType::pending, _dir.file("gone.mp3"));
  _page->rebuild();
  EXPECT_TRUE(row(0).value("canUpload").toBool());
  EXPECT_EQ(row(0).value("uploadTooltip"), "上传到云端");
  EXPECT_FALSE(row(0).value("canDownload").toBool());
  EXPECT_EQ(row(0).value("downloadTooltip"), "云端文件不存在");
  EXPECT_FALSE(row(1).value("canUpload").toBool());
  EXPECT_EQ(row(1).value("uploadTooltip"), "文件 10.0 MB，超过 10MB 限制");
  EXPECT_TRUE(row(1).value("canDownload").toBool());
  EXPECT_EQ(row(1).value("downloadTooltip"), "从云端下载");
  EXPECT_EQ(row(2).value("uploadTooltip"), "本设备中文件不存在");

  // Without a login token the page drops its transfer controls, but only after a rebuild.
  auto settings = storage().getSettings();
  settings->token.reset();
  storage().saveSettings(settings);
  _page->rebuild();
  EXPECT_FALSE(_page->offersTransfers());
  EXPECT_FALSE(row(0).value("showCloud").toBool());
}

TEST_F(FileListTransfersTest, AFileNeverUploadedGoesFromTheQuestionStraightToTheUpload) {
  const auto file = localFile("talk.mp3", "ID3 talk");
  // Copied before the flow runs, since the flow may change the very record that file points to.
  const DateTime before = file->updatedAt;
  _host.confirmAnswers = {true};
  await(_page->uploadAudioFlow(file->id));
  EXPECT_EQ(titles(), QStringList{"上传到云端"});
  EXPECT_EQ(_host.confirms[0].message, "是否上传 \"talk.mp3\" 到云端？");
  // With no object key there is nothing to compare against, so the service is not queried.
  EXPECT_TRUE(_transfer.infoCalls.isEmpty());
  ASSERT_EQ(_transfer.uploaded.size(), 1);
  const auto stored = storage().getAudioFile(file->id);
  EXPECT_EQ(stored->objectKey, std::optional<QString>("audio/key-1"));
  EXPECT_EQ(stored->storageType, StorageType::internal);
  EXPECT_GT(stored->updatedAt.micros, before.micros);
  EXPECT_EQ(_progress, (QStringList{"上传中 0%", "上传中 50%"}));
  EXPECT_EQ(_host.snackBars.back().first, "上传完成");
  EXPECT_FALSE(row(0).value("isBusy").toBool());
}

TEST_F(FileListTransfersTest, SameSizeButDifferentContentIsNotAskedAboutAndIdenticalIs) {
  const auto differs = localFile("a.mp3", "AAAA", QStringLiteral("audio/a"));
  _transfer.store("audio/a", "BBBB");
  const auto same = localFile("b.mp3", "CCCC", QStringLiteral("audio/b"));
  _transfer.store("audio/b", "CCCC");
  // The first two answers accept the upload question for a.mp3 and b.mp3; the last declines the
  // extra question that b.mp3 raises. Both pairs are four bytes long, so only the MD5 can tell
  // them apart: AAAA against BBBB uploads at once, CCCC against CCCC asks again.
  _host.confirmAnswers = {true, true, false};
  await(_page->uploadAudioFlow(differs->id));
  await(_page->uploadAudioFlow(same->id));
  EXPECT_EQ(titles(), (QStringList{"上传到云端", "上传到云端", "文件完全相同"}));
  EXPECT_EQ(_host.confirms[2].confirmText, "确认上传");
  EXPECT_EQ(_transfer.uploaded, QStringList{differs->filePath});
}

TEST_F(FileListTransfersTest, UploadRefusalsAndFailures) {
  const auto uploaded = localFile("a.mp3", "AAAA", QStringLiteral("audio/a"));
  const auto big = localFile("big.mp3", QByteArray(10'485'761, 'b'));
  const auto missing = addFile(_folder->id, "gone.mp3", 60, StorageType::pending, QString());
  const auto failing = localFile("f.mp3", "FFFF");
  _transfer.failingUploads = {failing->filePath};
  _transfer.unreachable = true;
  // One entry per dialog: yes to the first upload, three notices closed without an answer, then
  // yes to the last upload. The oversized and the missing file are refused before the upload
  // question, so they use one entry each.
  _host.confirmAnswers = {true, std::nullopt, std::nullopt, std::nullopt, true};

  await(_page->uploadAudioFlow(uploaded->id));
  await(_page->uploadAudioFlow(big->id));
  await(_page->uploadAudioFlow(missing->id));
  _transfer.unreachable = false;
  await(_page->uploadAudioFlow(failing->id));

  ASSERT_EQ(titles(), (QStringList{"上传到云端", "网络错误", "上传失败", "上传失败", "上传到云端"}));
  EXPECT_EQ(_host.confirms[1].message, "无法获取云端文件信息，请检查网络后重试");
  EXPECT_EQ(_host.confirms[2].message, "文件 10.0 MB 超过10M无法上传");
  EXPECT_EQ(_host.confirms[2].cancelText, "");
  EXPECT_EQ(_host.confirms[3].message, "本设备中文件不存在");
  EXPECT_TRUE(_transfer.uploaded.isEmpty());
  ASSERT_FALSE(_host.snackBars.empty());
  EXPECT_EQ(_host.snackBars.back().first, "文件超过 10MB 限制，无法上传");
  EXPECT_EQ(_host.snackBars.back().second, std::chrono::milliseconds(5000));
  // A failed upload must leave the record without a key, or the file would count as stored in the
  // cloud.
  EXPECT_FALSE(storage().getAudioFile(failing->id)->objectKey.has_value());
  for (const QVariant& r : _page->rows()) EXPECT_FALSE(r.toMap().value("isBusy").toBool());
}

TEST_F(FileListTransfersTest, DownloadKeepsUpdatedAtAndTakesTheReturnedPath) {
  const auto file = addFile(_folder->id, "talk.mp3", 60, StorageType::pending, QString());
  file->objectKey = QStringLiteral("audio/t");
  storage().addAudioFile(file);
  // Taken after the key is saved, so the later comparison covers the download alone. Unlike an
  // upload, which moves updatedAt forward, a download must leave it as it was.
  const DateTime stamp = storage().getAudioFile(file->id)->updatedAt;
  _transfer.store("audio/t", "TTTT");
  await(_page->downloadAudioFlow(file->id));
  EXPECT_TRUE(_host.confirms.empty());  // no local copy: nothing to compare
  const auto stored = storage().getAudioFile(file->id);
  EXPECT_EQ(stored->filePath, _dir.path() + "/晨读_" + file->id + "_talk.mp3") << "the copy is named for its record";
  EXPECT_EQ(stored->storageType, StorageType::internal);
  EXPECT_EQ(stored->updatedAt, stamp);
  EXPECT_EQ(_progress, (QStringList{"下载中 0%", "下载中 33%"}));
  EXPECT_EQ(_host.snackBars.back().first, "下载完成");
}

TEST_F(FileListTransfersTest, DownloadOverALocalCopyComparesThenAsks) {
  const auto same = localFile("s.mp3", "SSSS", QStringLiteral("audio/s"));
  _transfer.store("audio/s", "SSSS");
  const auto other = localFile("o.mp3", "OOOO", QStringLiteral("audio/o"));
  _transfer.store("audio/o", "XXXX");
  const auto noKey = localFile("n.mp3", "NNNN");
  // The first answer closes the notice that the copies are identical, the second declines the
  // overwrite. The file without a key ends in a failure notice, so nothing is downloaded in any of
  // the three cases.
  _host.confirmAnswers = {true, false};
  await(_page->downloadAudioFlow(same->id));
  await(_page->downloadAudioFlow(other->id));
  await(_page->downloadAudioFlow(noKey->id));
  EXPECT_EQ(titles(), (QStringList{"无需下载", "覆盖确认", "下载失败"}));
  EXPECT_EQ(_host.confirms[1].confirmText, "覆盖下载");
  EXPECT_EQ(_host.confirms[2].message, "云端文件不存在，下载失败");
  EXPECT_TRUE(_transfer.downloaded.isEmpty());
}

TEST_F(FileListTransfersTest, BatchDownloadCountsSuccessesAndFailures) {
  // Has a key the service doesn't know, so it becomes the one failure of the batch.
  const auto unknown = localFile("u.mp3", "UUUU", QStringLiteral("audio/u"));
  const auto same = localFile("s.mp3", "SSSS", QStringLiteral("audio/s"));
  _transfer.store("audio/s", "SSSS");
  const auto missing = addFile(_folder->id, "m.mp3", 60, StorageType::pending, QString());
  missing->objectKey = QStringLiteral("audio/m");
  storage().addAudioFile(missing);
  _transfer.store("audio/m", "MMMM");
  _host.confirmAnswers = {true, true};
  await(_page->batchDownloadFlow());
  EXPECT_EQ(titles(), (QStringList{"批量下载", "批量下载"}));
  EXPECT_EQ(_host.confirms[0].message, "是否批量下载 3 个音频文件？");
  // Three files were offered but the counts add up to two: s.mp3 matches its stored object, so it
  // is skipped with a snack bar and counted as neither success nor failure.
  EXPECT_EQ(_host.confirms[1].message, "批量下载完成：成功 1 个，失败 1 个");
  EXPECT_EQ(_transfer.downloaded, QStringList{"audio/m"});
  EXPECT_EQ(_host.snackBars.front().first, "\"s.mp3\" 本地文件已存在，无需下载");
  EXPECT_FALSE(_page->isBatchRunning());
  EXPECT_TRUE(_batchLines.contains("正在处理 u.mp3"));
  EXPECT_TRUE(_batchLines.contains("正在下载 m.mp3 33%"));
}

TEST_F(FileListTransfersTest, BatchUploadOfIdenticalFilesSucceedsNone) {
  localFile("a.mp3", "AAAA", QStringLiteral("audio/a"));
  localFile("b.mp3", "BBBB", QStringLiteral("audio/b"));
  _transfer.store("audio/a", "AAAA");
  _transfer.store("audio/b", "BBBB");
  _host.confirmAnswers = {true, true};
  await(_page->batchUploadFlow());
  // Only the start question and the summary appear. Identical files are skipped silently here,
  // whereas the single-file flow asks about them.
  ASSERT_EQ(_host.confirms.size(), 2u);
  EXPECT_EQ(_host.confirms[0].confirmText, "开始上传");
  EXPECT_EQ(_host.confirms[1].message, "批量上传完成：成功 0 个");
  EXPECT_TRUE(_transfer.uploaded.isEmpty());
}

TEST_F(FileListTransfersTest, CancellingABatchStopsBeforeTheNextFile) {
  localFile("a.mp3", "AAAA");
  localFile("b.mp3", "BBBB");
  localFile("c.mp3", "CCCC");
  // Fires inside the first upload, so the cancel arrives while file 1 of 3 is under way. That file
  // still completes and counts, and the remaining two are never started. Had the batch gone on,
  // the hook would run again and its progress check would fail.
  _transfer.duringUpload = [this] {
    EXPECT_TRUE(_page->isBatchRunning());
    EXPECT_EQ(_page->batchProgressText(), "正在处理 1 / 3");
    _page->cancelBatch();
  };
  _host.confirmAnswers = {true, true};
  await(_page->batchUploadFlow());
  EXPECT_EQ(_transfer.uploaded.size(), 1);  // the file under way finishes
  EXPECT_EQ(_host.confirms.back().message, "批量上传完成：成功 1 个");
  EXPECT_FALSE(_page->isBatchRunning());
}

TEST_F(FileListTransfersTest, EmptyBatchesSaySoAndImportsOfferTheUpload) {
  // The first two answers close the notices for the empty batches; the third accepts the upload
  // offered after the import.
  _host.confirmAnswers = {true, true, true};
  await(_page->batchUploadFlow());
  await(_page->batchDownloadFlow());
  EXPECT_EQ(_host.confirms[0].message, "没有需要上传的音频文件");
  EXPECT_EQ(_host.confirms[1].message, "没有需要下载的音频文件");

  // A single picker call that returns two files, hence the double braces and the 2 in the
  // question.
  _picker.answers = {{outsideFile("one.mp3"), outsideFile("two.mp3")}};
  await(_page->importAudioFlow());
  ASSERT_EQ(_host.confirms.size(), 3u);
  EXPECT_EQ(_host.confirms[2].title, "立即上传");
  EXPECT_EQ(_host.confirms[2].message, "是否将导入的 2 个音频文件上传到云端？");
  EXPECT_EQ(_host.confirms[2].cancelText, "稍后");
  EXPECT_EQ(_transfer.uploaded.size(), 2);
  for (const auto& file : _audio->getAudioFiles(_folder->id)) EXPECT_TRUE(file->objectKey.has_value());
}

}  // namespace
}  // namespace sonavi
