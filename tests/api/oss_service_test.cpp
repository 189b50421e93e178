// Upload, download, MD5 and object information, with every message of the
// two error tables.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "api_fixture.h"
#include "services/cloud/oss_service.h"
#include "utils/app_exception.h"
#include "utils/error_utils.h"

namespace sonavi::test {
namespace {

using json = nlohmann::ordered_json;

// Runs uploads, downloads, MD5 sums and object information through OssService against local
// servers, and checks the form sent, the files written and the message for each failure. The
// helpers uploadMessage and downloadMessage start a transfer that is expected to fail and return
// its text, so a test sets up the server or the login first and then calls them. Where a download
// is written depends on the audio file records in storage, which is why storeCopy plays the part
// of the caller that records a finished download.
class OssServiceTest : public ApiTest {
 protected:
  QString audioFile(const QString& name, const QByteArray& bytes) {
    const QString path = _dir.file(name);
    // The name may contain folders, which have to exist before the file can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeAll(path, bytes);
    return path;
  }
  QString uploadMessage() {
    // The file is written on every call, because an upload of a missing file stops before any
    // request and would give a different message.
    const QString path = audioFile("up/lesson1.mp3", "ID3 bytes");
    return awaitError<AppException>(OssService::instance().uploadAudio(path, "f-1")).message();
  }
  QString downloadMessage() {
    return awaitError<AppException>(OssService::instance().downloadAudio("k", "Lessons", kId, "a.mp3")).message();
  }
  // An audio file record whose copy is at `path`, as a finished download leaves it.
  void storeCopy(const QString& id, const QString& path) {
    // Only the record is made; the file at the path is neither created nor checked.
    auto f = std::make_shared<AudioFile>();
    f->id = id;
    f->folderId = "f1";
    f->fileName = "01.mp3";
    f->filePath = path;
    f->storageType = StorageType::internal;
    storage().addAudioFile(f);
  }
  // Downloads put the first eight characters of the id before the file name, here "6f1c2b7e".
  static constexpr const char* kId = "6f1c2b7e-90aa-4d1e-8c55-0b9e3d2a1f00";
};

TEST_F(OssServiceTest, UploadSendsTheFormWithProgressAndReturnsTheKey) {
  _server->on("POST", "/api/upload", Answer{200, R"({"objectKey":"u-1/abc.mp3","taskId":null})"});
  const QByteArray bytes(300 * 1024, 'a');
  // Back-slashes are part of a name: only "/" separates.
  const QString path = audioFile("C:\\Users\\li\\Documents/sub/lesson1.mp3", bytes);
  std::vector<std::pair<qint64, qint64>> progress;
  const UploadResult r = await(OssService::instance().uploadAudio(
      path, "folder-9", [&](qint64 done, qint64 total) { progress.emplace_back(done, total); }));
  EXPECT_EQ(r.objectKey, "u-1/abc.mp3");

  const auto seen = _server->requests().at(0);
  EXPECT_EQ(seen.parts.at("file").filename, "lesson1.mp3");
  EXPECT_EQ(seen.parts.at("file").content, bytes.toStdString());
  // The name is sent twice, once on the file part and once as a field of its own.
  EXPECT_EQ(seen.parts.at("filename").content, "lesson1.mp3");
  EXPECT_EQ(seen.parts.at("enableAsr").content, "false");
  EXPECT_EQ(seen.parts.at("folderId").content, "folder-9");
  EXPECT_EQ(seen.header("authorization"), std::string("Bearer ") + kToken);
  ASSERT_FALSE(progress.empty());
  // The last report must reach its own total, so that a progress bar ends full.
  EXPECT_EQ(progress.back().first, progress.back().second);
  // The total counts the whole form with its fields and separators, so it is more than the 307200
  // bytes of the file.
  EXPECT_GT(progress.back().second, static_cast<qint64>(bytes.size()));
  EXPECT_TRUE(LogLines::contains("OssService.uploadAudio: localPath=" + path));
  EXPECT_TRUE(LogLines::contains("OssService.uploadAudio: response="));
}

TEST_F(OssServiceTest, UploadNeedsALoginAndAnExistingFile) {
  EXPECT_EQ(awaitError<AppException>(OssService::instance().uploadAudio(_dir.file("none.mp3"), "f")).message(),
            "文件不存在: " + _dir.file("none.mp3"));
  logout();
  // The file exists this time, so the missing login is the only thing that can stop the upload.
  const auto e = awaitError<AppException>(OssService::instance().uploadAudio(audioFile("a.mp3", "x"), "f"));
  EXPECT_EQ(friendlyError(e), "请登录后使用此功能");
  // Both refusals come before anything is sent.
  EXPECT_EQ(_server->requests().size(), 0u);
}

TEST_F(OssServiceTest, UploadFailuresByStatus) {
  struct Case {
    int status;
    std::string body;
    std::string contentType;
    const char* expected;
  };
  // A 413 has a fixed text whatever the body says. Otherwise the error text of a JSON object is
  // shown, and a body that is no object, or has no error text, falls back to the message with the
  // status number.
  const Case cases[] = {
      {413, R"({"error":"too big, says the body"})", "application/json", "文件超过 10MB 限制，无法上传"},
      {500, R"({"error":"x"})", "application/json", "x"},
      {500, "not json", "text/plain", "服务器异常 (500)，请稍后重试"},
      {500, R"(["error"])", "application/json", "服务器异常 (500)，请稍后重试"},
      {401, R"({"code":"TOKEN_EXPIRED"})", "application/json", "服务器异常 (401)，请稍后重试"},
  };
  for (const auto& c : cases) {
    // Repeated for each case so that none depends on the login left by the one before; the 401 row
    // ends it.
    login();
    _server->on("POST", "/api/upload", Answer{c.status, c.body, c.contentType});
    EXPECT_EQ(uploadMessage(), QString::fromUtf8(c.expected)) << c.status << " " << c.body;
  }
  EXPECT_TRUE(LogLines::contains("OssService.uploadAudio HttpError: bad response"));
  EXPECT_TRUE(LogLines::contains("OssService.uploadAudio badResponse: statusCode=500, data="));
  EXPECT_FALSE(storage().getSettings()->isLoggedIn());  // the 401 ended the login
}

TEST_F(OssServiceTest, UploadTransportFailures) {
  {
    SilentServer silent;
    pointAt(silent.url());
    // The limits are for connecting, sending and receiving, in that order. Here only receiving is
    // short, so that is the one that runs out.
    ApiClient::instance().setTimeouts({std::chrono::seconds(5), std::chrono::milliseconds(0), std::chrono::milliseconds(300)});
    EXPECT_EQ(uploadMessage(), "接收超时，请重试");
  }
  {
    SilentServer silent;
    // Over https the server never answers the handshake, so the connection is not complete and the
    // connect limit runs out, not the receive limit.
    pointAt(silent.url("https"));
    ApiClient::instance().setTimeouts({std::chrono::milliseconds(300), std::chrono::milliseconds(0), std::chrono::seconds(5)});
    EXPECT_EQ(uploadMessage(), "连接超时，请重试");
  }
  // Back to long limits, so that the next two failures come from the connection itself and not
  // from a timer.
  ApiClient::instance().setTimeouts({std::chrono::seconds(5), std::chrono::milliseconds(0), std::chrono::seconds(5)});
  {
    // This server does answer the handshake, but its certificate is not accepted, which ends in
    // the general network text.
    ScriptedServer tls(ScriptedServer::Transport::https);
    pointAt(tls.url());
    EXPECT_EQ(uploadMessage(), "网络异常，请稍后重试");
  }
  // Nothing listens on this port, so the connection is refused at once.
  pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  EXPECT_EQ(uploadMessage(), "网络连接失败，请重试");
}

// Every kind, also those a loopback server cannot bring about (a send
// time-out, an unknown failure).
TEST(OssErrorTexts, UploadAndDownloadByKind) {
  struct Case {
    HttpErrorKind kind;
    std::optional<int> status;
    const char* upload;
    const char* download;
  };
  // The two tables differ in three rows: a connection error has a longer text for downloads, a 502
  // of unknown kind shows its number only for downloads, and 413 has its size message only for
  // uploads.
  const Case cases[] = {
      {HttpErrorKind::connectionTimeout, {}, "连接超时，请重试", "连接超时，请重试"},
      {HttpErrorKind::sendTimeout, {}, "发送超时，请重试", "发送超时，请重试"},
      {HttpErrorKind::receiveTimeout, {}, "接收超时，请重试", "接收超时，请重试"},
      {HttpErrorKind::badCertificate, {}, "网络异常，请稍后重试", "网络异常，请稍后重试"},
      {HttpErrorKind::cancelled, {}, "请求已取消", "请求已取消"},
      {HttpErrorKind::connectionError, {}, "网络连接失败，请重试", "网络连接失败，请检查网络后重试"},
      {HttpErrorKind::unknown, {}, "网络异常，请稍后重试", "网络异常，请稍后重试"},
      {HttpErrorKind::unknown, 502, "网络异常，请稍后重试", "服务器异常 (502)，请稍后重试"},
      {HttpErrorKind::badResponse, 413, "文件超过 10MB 限制，无法上传", "服务器异常 (413)，请稍后重试"},
      {HttpErrorKind::badResponse, 404, "服务器异常 (404)，请稍后重试", "服务器异常 (404)，请稍后重试"},
  };
  for (const auto& c : cases) {
    const HttpError e(c.kind, c.status, nullptr, QStringLiteral("detail"));
    EXPECT_EQ(OssService::uploadErrorMessage(e), QString::fromUtf8(c.upload)) << e.what();
    EXPECT_EQ(OssService::downloadErrorMessage(e), QString::fromUtf8(c.download)) << e.what();
  }
}

TEST_F(OssServiceTest, ACancelledUploadSaysSo) {
  _server->on("POST", "/api/upload", Answer{200, R"({"objectKey":"k"})", "application/json", 600});
  CancelToken cancel;
  // The timer fires from the event loop that the await below keeps turning, 100 ms into an answer
  // held back for 600 ms, so the cancel falls inside the request.
  QTimer::singleShot(100, &cancel, &CancelToken::cancel);
  const QString path = audioFile("a.mp3", "x");
  const auto e = awaitError<AppException>(OssService::instance().uploadAudio(path, "f", {}, &cancel));
  EXPECT_EQ(e.message(), "请求已取消");
}

TEST_F(OssServiceTest, AnAnswerWithoutObjectKeyIsPassedOn) {
  _server->on("POST", "/api/upload", Answer{200, R"({"taskId":"t"})"});
  const QString path = audioFile("a.mp3", "x");
  // The request itself succeeded, so none of the upload messages applies; the type error from
  // reading the answer goes to the caller unchanged, after being logged.
  const auto e = awaitError<std::runtime_error>(OssService::instance().uploadAudio(path, "f"));
  EXPECT_NE(std::string(e.what()).find("is not a subtype"), std::string::npos);
  EXPECT_TRUE(LogLines::contains("OssService.uploadAudio error: "));
}

TEST_F(OssServiceTest, DownloadWritesIntoTheSyncFolderAndOverwritesTheRecordsOwnCopy) {
  const QByteArray first(200 * 1024, 'a');
  _server->on("GET", "/api/download", Answer{200, first.toStdString(), "application/octet-stream"});
  std::vector<std::pair<qint64, qint64>> progress;
  const QString path = await(OssService::instance().downloadAudio(
      "u/k1", "Lessons", kId, "a.mp3", [&](qint64 d, qint64 t) { progress.emplace_back(d, t); }));
  // The path is the sync folder, the folder's name, then the first eight characters of the id, an
  // underscore and the file name.
  EXPECT_EQ(path, _dir.path() + "/sync/Lessons/6f1c2b7e_a.mp3");
  EXPECT_EQ(readAll(path), first);
  EXPECT_EQ(_server->requests().at(0).param("objectKey"), "u/k1");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, first.size());

  // With the record in place the existing file is known to be this id's own copy, so the second
  // download takes the same path and replaces it.
  storeCopy(kId, path);
  _server->on("GET", "/api/download", Answer{200, "second", "application/octet-stream"});
  EXPECT_EQ(await(OssService::instance().downloadAudio("u/k1", "Lessons", kId, "a.mp3")), path);
  EXPECT_EQ(readAll(path), "second");
}

TEST_F(OssServiceTest, TwoRecordsOfOneNameInOneFolderEachKeepTheirOwnBytes) {
  const QString one = "0a1b2c3d-0001-4000-8000-000000000001";
  const QString two = "9f8e7d6c-0002-4000-8000-000000000002";
  _server->on("GET", "/api/download", Answer{200, "lesson one", "application/octet-stream"});
  const QString first = await(OssService::instance().downloadAudio("u/one", "Lessons", one, "01.mp3"));
  // Stored before the second download, as a caller would do, so that the path of the first is
  // already taken when the next one is chosen.
  storeCopy(one, first);
  _server->on("GET", "/api/download", Answer{200, "lesson two", "application/octet-stream"});
  const QString second = await(OssService::instance().downloadAudio("u/two", "Lessons", two, "01.mp3"));
  storeCopy(two, second);
  // Both are called 01.mp3 in the same folder; the id in front is what keeps them apart.
  EXPECT_NE(first, second);
  EXPECT_EQ(readAll(first), "lesson one");
  EXPECT_EQ(readAll(second), "lesson two");
  EXPECT_EQ(QFileInfo(first).fileName(), "0a1b2c3d_01.mp3");
  EXPECT_EQ(QFileInfo(second).fileName(), "9f8e7d6c_01.mp3");
}

// Ids that share their first characters, and a record already pointing at
// the name a download would take: the download goes elsewhere.
TEST_F(OssServiceTest, ADownloadNeverReplacesAFileAnotherRecordUses) {
  // Both ids begin with "abcdef01", so the short form gives the two of them the same name,
  // abcdef01_01.mp3.
  const QString older = "abcdef01-1111-4000-8000-000000000001";
  const QString newer = "abcdef01-2222-4000-8000-000000000002";
  _server->on("GET", "/api/download", Answer{200, "older", "application/octet-stream"});
  const QString olderPath = await(OssService::instance().downloadAudio("u/o", "L", older, "01.mp3"));
  storeCopy(older, olderPath);
  _server->on("GET", "/api/download", Answer{200, "newer", "application/octet-stream"});
  const QString newerPath = await(OssService::instance().downloadAudio("u/n", "L", newer, "01.mp3"));
  // The older record holds the short name, so the whole id is used in its place.
  EXPECT_EQ(QFileInfo(newerPath).fileName(), newer + "_01.mp3");
  EXPECT_EQ(readAll(olderPath), "older");
  EXPECT_EQ(readAll(newerPath), "newer");

  // A third record was pointed at the newer one's full-id name, too.
  storeCopy("someone-else", newerPath);
  _server->on("GET", "/api/download", Answer{200, "again", "application/octet-stream"});
  const QString third = await(OssService::instance().downloadAudio("u/n", "L", newer, "01.mp3"));
  // The short name and the full one are now both held by other records, so a number is added to
  // the id, starting at 2.
  EXPECT_EQ(QFileInfo(third).fileName(), newer + "-2_01.mp3");
  EXPECT_EQ(readAll(newerPath), "newer");
  EXPECT_EQ(readAll(olderPath), "older");

  // A deleted record holds no name.
  auto gone = storage().getAudioFile(older);
  gone->isDeleted = true;
  gone->save();
  // The older file is still on disk, yet its name is free again: the records decide which names
  // are taken, not the files. Only the path is worked out here, with no download.
  EXPECT_EQ(OssService::downloadPath("L", newer, "01.mp3"), olderPath);
}

TEST_F(OssServiceTest, NamesFromRecordsStayInsideTheSyncFolder) {
  _server->on("GET", "/api/download", Answer{200, "bytes", "application/octet-stream"});
  struct Case {
    const char* folder;
    const char* id;
    const char* file;
  };
  // Each of the three parts is tried with climbing or absolute forms, since folder, id and file
  // name all end up in the path. Back-slashes and drive letters are included for Windows.
  const Case cases[] = {
      {"..", "a1", "../../evil.mp3"},
      {"a/b", "a2", "..\\..\\evil.mp3"},
      {"C:\\Windows", "a3", "x:y.mp3"},
      {"L", "../../x", "evil.mp3"},
      {"L", "..", "/evil.mp3"},
  };
  const QString syncRoot = QDir(_dir.path() + "/sync").absolutePath();
  for (const auto& [folder, id, file] : cases) {
    const QString path = await(OssService::instance().downloadAudio("k", folder, id, file));
    const QFileInfo info(path);
    // Cutting off the last section of the file's folder must give the sync root, so the file lies
    // exactly one folder below it: sync/L is accepted, while sync itself or sync/a/b is not.
    EXPECT_EQ(QDir(info.absolutePath()).absolutePath().section('/', 0, -2), syncRoot) << path.toStdString();
    EXPECT_TRUE(info.exists());
  }
  EXPECT_FALSE(QFileInfo::exists(_dir.path() + "/evil.mp3"));
}

TEST_F(OssServiceTest, AFailedOrCancelledDownloadLeavesTheOldFileUntouched) {
  _server->on("GET", "/api/download", Answer{200, "old", "application/octet-stream"});
  const QString path = await(OssService::instance().downloadAudio("k", "L", kId, "a.mp3"));
  _server->on("GET", "/api/download", Answer{500, "{}"});
  EXPECT_EQ(downloadMessage(), "服务器异常 (500)，请稍后重试");
  // The new body differs from the old one in content and length, so even a partial overwrite would
  // show.
  _server->on("GET", "/api/download", Answer{200, std::string(4096, 'n'), "application/octet-stream", 600});
  CancelToken cancel;
  QTimer::singleShot(100, &cancel, &CancelToken::cancel);
  // Same folder, id and name as the first download, so this one aims at the file that already
  // exists.
  const auto e = awaitError<AppException>(OssService::instance().downloadAudio("k", "L", kId, "a.mp3", {}, &cancel));
  EXPECT_EQ(e.message(), "请求已取消");
  EXPECT_EQ(readAll(path), "old");
  // The old file is the only one in the folder, so the cancelled download left no partial file
  // beside it.
  EXPECT_EQ(QDir(_dir.path() + "/sync/L").entryList(QDir::Files), QStringList{"6f1c2b7e_a.mp3"});
}

TEST_F(OssServiceTest, DownloadFailures) {
  _server->on("GET", "/api/download", Answer{404, R"({"error":"no such object"})"});
  EXPECT_EQ(downloadMessage(), "服务器异常 (404)，请稍后重试");
  EXPECT_TRUE(LogLines::contains("OssService.downloadAudio HttpError: bad response"));
  {
    SilentServer silent;
    pointAt(silent.url());
    // As with uploads, only the receive limit is short here; the next block shortens the connect
    // limit instead.
    ApiClient::instance().setTimeouts({std::chrono::seconds(5), std::chrono::milliseconds(0), std::chrono::milliseconds(300)});
    EXPECT_EQ(downloadMessage(), "接收超时，请重试");
  }
  {
    SilentServer silent;
    pointAt(silent.url("https"));
    ApiClient::instance().setTimeouts({std::chrono::milliseconds(300), std::chrono::milliseconds(0), std::chrono::seconds(5)});
    EXPECT_EQ(downloadMessage(), "连接超时，请重试");
  }
  // Long limits again, so that the certificate and the closed port are what fail below.
  ApiClient::instance().setTimeouts({std::chrono::seconds(5), std::chrono::milliseconds(0), std::chrono::seconds(5)});
  {
    ScriptedServer tls(ScriptedServer::Transport::https);
    pointAt(tls.url());
    EXPECT_EQ(downloadMessage(), "网络异常，请稍后重试");  // bad certificate, no status
  }
  pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  EXPECT_EQ(downloadMessage(), "网络连接失败，请检查网络后重试");
  // Last on purpose: without a login the download stops before it would reach the closed port.
  logout();
  EXPECT_EQ(downloadMessage(), "请登录后使用此功能");
  // All the failures above aimed at this folder, and none left a file in it.
  EXPECT_TRUE(QDir(_dir.path() + "/sync/Lessons").isEmpty());
}

TEST_F(OssServiceTest, Md5OfFilesLargeAndEmpty) {
  QByteArray big;
  // The factor is odd, so the bytes run through all 256 values before repeating, zero included. A
  // sum that treated the data as text would come out wrong.
  for (int i = 0; i < 700 * 1024; ++i) big.append(static_cast<char>(i * 31));
  EXPECT_EQ(await(OssService::instance().getFileMd5(audioFile("big.bin", big))),
            QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
  // The well-known MD5 of no bytes at all: an empty file has a sum and is not an error.
  EXPECT_EQ(await(OssService::instance().getFileMd5(audioFile("empty.bin", {}))), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(OssServiceTest, FileInfoIsAbsentForUnknownObjectsAndFailsOtherwise) {
  _server->on("GET", "/api/file/info", Answer{200, R"({"fileSize":12,"md5":"abc"})"});
  auto info = await(OssService::instance().getFileInfo("k"));
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["md5"], "abc");
  // An unknown object is an ordinary answer, so it gives an absent result and not an exception.
  _server->on("GET", "/api/file/info", Answer{404, R"({"error":"not found"})"});
  EXPECT_FALSE(await(OssService::instance().getFileInfo("k")));
  // A success without a body has nothing to read and counts as absent, too.
  _server->on("GET", "/api/file/info", Answer{204, ""});
  EXPECT_FALSE(await(OssService::instance().getFileInfo("k")));
  _server->on("GET", "/api/file/info", Answer{500, "{}"});
  // Other failures arrive as the HttpError itself, not turned into a message, so the caller can
  // still look at the status or, where no answer came, at the kind.
  EXPECT_EQ(awaitError<HttpError>(OssService::instance().getFileInfo("k")).statusCode(), 500);
  pointAt(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
  EXPECT_EQ(awaitError<HttpError>(OssService::instance().getFileInfo("k")).kind(), HttpErrorKind::connectionError);
}

}  // namespace
}  // namespace sonavi::test
