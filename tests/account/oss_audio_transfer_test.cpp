// The file list's transfers through the service's audio objects: a real
// round trip against the reference service, and what reaches the file list
// from object information of an unexpected shape.
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

#include "account_fixture.h"
#include "screens/library/oss_audio_transfer.h"

namespace sonavi::test {
namespace {

class OssAudioTransferTest : public AccountTest {
 protected:
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = _dir.file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  template <typename T>
  T result(QCoro::Task<T> task) {
    std::optional<T> value;
    auto store = [&value](QCoro::Task<T> inner) -> QCoro::Task<> { value = co_await std::move(inner); };
    run(store(std::move(task)));
    return *value;
  }
};

// What the file list compares after an upload is what the service reports for
// the stored object: its size and MD5 must match the local file's.
TEST_F(OssAudioTransferTest, UploadedObjectReportsTheLocalSizeAndMd5AndDownloadsTheSameBytes) {
  logIn("learner@example.com");
  QByteArray bytes;
  for (int i = 0; i < 300 * 1024; ++i) bytes.append(static_cast<char>(i * 7 + 3));
  const QString local = writeFile(QStringLiteral("in/lesson 1.mp3"), bytes);
  OssAudioTransfer& transfer = OssAudioTransfer::instance();

  std::int64_t lastDone = 0;
  std::int64_t lastTotal = 0;
  const AudioTransfer::Progress onProgress = [&](std::int64_t done, std::int64_t total) {
    lastDone = done;
    lastTotal = total;
  };
  const QString key = result(transfer.uploadAudio(local, QStringLiteral("folder-1"), onProgress));
  ASSERT_FALSE(key.isEmpty());
  EXPECT_GT(lastTotal, 0);
  EXPECT_EQ(lastDone, lastTotal);

  const std::optional<QVariantMap> info = result(transfer.getFileInfo(key));
  ASSERT_TRUE(info.has_value());
  ASSERT_TRUE(info->contains(QStringLiteral("fileSize")));
  EXPECT_EQ(info->value(QStringLiteral("fileSize")).toLongLong(), bytes.size());
  EXPECT_EQ(info->value(QStringLiteral("md5")).toString(), result(transfer.getFileMd5(local)));

  const QString downloaded = result(
      transfer.downloadAudio(key, QStringLiteral("课程"), QStringLiteral("a1"), QStringLiteral("lesson 1.mp3"), {}));
  EXPECT_NE(downloaded, local);
  EXPECT_EQ(readAll(downloaded), bytes);
}

TEST_F(OssAudioTransferTest, UnknownObjectHasNoInformation) {
  logIn("learner@example.com");
  EXPECT_FALSE(result(OssAudioTransfer::instance().getFileInfo(QStringLiteral("audio/nobody/none.mp3"))).has_value());
}

TEST_F(OssAudioTransferTest, UploadWithoutALoginIsRefusedInChinese) {
  // Not logged in: the upload is refused before anything is sent.
  const QString local = writeFile(QStringLiteral("a.mp3"), "ID3");
  QString message;
  auto upload = [&]() -> QCoro::Task<> {
    try {
      co_await OssAudioTransfer::instance().uploadAudio(local, QStringLiteral("f"), {});
    } catch (const std::exception& error) {
      message = OssAudioTransfer::instance().friendlyError(error);
    }
  };
  run(upload());
  EXPECT_EQ(message, QStringLiteral("请登录后使用此功能"));
}

// Object information of another shape: only an integral size and a text MD5
// are passed on, so a copy with anything else counts as different.
TEST_F(OssAudioTransferTest, OnlyFieldsOfTheExpectedKindArePassedOn) {
  struct Case {
    const char* body;
    bool hasSize;
    qint64 size;
    bool hasMd5;
  };
  const Case cases[] = {
      {R"({"fileSize":12,"md5":"abc"})", true, 12, true},
      {R"({"fileSize":"12","md5":"abc"})", false, 0, true},
      {R"({"fileSize":12.5,"md5":5})", false, 0, false},
      {R"({"fileSize":5000000000})", true, 5000000000LL, false},
      {R"({})", false, 0, false},
  };
  for (const Case& c : cases) {
    httplib::Server server;
    server.Get("/api/file/info", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(c.body, "application/json");
    });
    // The socket listens once bound; connections wait in its queue until the loop runs.
    server.set_keep_alive_max_count(1);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    ServiceUrl::set(QStringLiteral("http://127.0.0.1:%1").arg(port));
    ApiClient::instance().resetConnection();

    std::optional<QVariantMap> info;
    auto fetch = [&]() -> QCoro::Task<> { info = co_await OssAudioTransfer::instance().getFileInfo("k"); };
    run(fetch());
    server.stop();
    serving.join();

    SCOPED_TRACE(c.body);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->contains(QStringLiteral("fileSize")), c.hasSize);
    if (c.hasSize) {
      EXPECT_EQ(info->value(QStringLiteral("fileSize")).toLongLong(), c.size);
    }
    EXPECT_EQ(info->contains(QStringLiteral("md5")), c.hasMd5);
  }
}

}  // namespace
}  // namespace sonavi::test
