// Start-up refusals: a lock file or box file the system refuses, and an
// empty or relative data directory, stop the start with a clear message and
// leave every byte of the data directory as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/documents_directory.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "startup/data_directory.h"
#include "startup/start_sequence.h"
#include "store/box_errors.h"
#include "support/temp_dir.h"

namespace sonavi {
namespace {

constexpr const char* kChildEnv = "SONAVI_START_CHILD_DIR";
// The account the refused start runs as when the tests run as root: root
// may open any file, so the refusals are only real for another account.
constexpr uid_t kOtherUid = 65534;  // nobody
constexpr gid_t kOtherGid = 65534;  // nogroup

// Child mode: one start over the directory, reporting how it ended.
[[noreturn]] void runChildStart(const char* dir) {
  try {
    runStoreStartSteps(QString::fromLocal8Bit(dir));
    std::printf("STARTED\n");
    std::fflush(stdout);
    HiveLifecycleService::instance().closeAll();
    std::_Exit(0);
  } catch (const std::exception& e) {
    std::printf("REFUSED\n%s", startFailureMessage(e).toUtf8().constData());
    std::fflush(stdout);
    std::_Exit(3);
  }
}

const int childHook = [] {
  if (const char* dir = std::getenv(kChildEnv)) runChildStart(dir);
  return 0;
}();

QString selfPath() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

bool isRoot() { return ::geteuid() == 0; }

struct ChildStart {
  int exitCode = -1;
  QString output;
};

// Starts the application's store steps in a child process, as another
// account when this one is root.
ChildStart startInChild(const QString& dataDir) {
  (void)childHook;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildEnv), dataDir);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  if (isRoot()) {
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kOtherUid), QStringLiteral("--regid=%1").arg(kOtherGid),
                                        QStringLiteral("--clear-groups"), selfPath()});
  } else {
    p.start(selfPath(), {});
  }
  p.waitForFinished(60000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// Every entry of the folder with its bytes (empty for folders).
std::map<QString, QByteArray> snapshot(const QString& dir) {
  std::map<QString, QByteArray> out;
  for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    out[info.fileName()] = info.isFile() ? test::readAll(info.filePath()) : QByteArray("<dir>");
  }
  return out;
}

void giveTo(const QString& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0) << path.toStdString();
}

void setMode(const QString& path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A data directory with real boxes (three words among them), owned by the
// account the child runs as.
class StartRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setMode(_root.path(), 0755);  // the other account must reach the data folder
    _data = _root.file(QStringLiteral("data"));
    HiveLifecycleService hive;
    hive.initHive(_data);
    for (const char* w : {"apple", "river", "quiet"}) hive.store().box("words")->put(QString::fromLatin1(w), Value(true));
    hive.closeAll();
    ASSERT_GT(QFileInfo(file("words.box")).size(), 0);
    if (isRoot()) {
      giveTo(_data, kOtherUid, kOtherGid);
      for (const QString& name : QDir(_data).entryList(QDir::Files)) giveTo(file(name), kOtherUid, kOtherGid);
    }
  }
  void TearDown() override {
    // Let the temporary directory be removed whatever the case changed.
    setMode(_data, 0755);
  }
  QString file(const QString& name) const { return QDir(_data).filePath(name); }

  test::TempDir _root;
  QString _data;
};

TEST_F(StartRefusalTest, LockFileThatCannotBeOpenedStopsTheStartAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* lockName;  // the lock the start stops at
    const char* reason;
  };
  const Case cases[] = {
      {"a lock file of another account, mode 0600",
       [&] {
         test::writeAll(file("words.lock"), QByteArray());
         if (isRoot()) giveTo(file("words.lock"), 0, 0);
         setMode(file("words.lock"), isRoot() ? 0600 : 0000);
       },
       "words.lock", "没有访问权限"},
      {"a data folder the account cannot write (no lock file can be made)",
       [&] {
         if (isRoot()) giveTo(_data, 0, 0);
         setMode(_data, 0555);
       },
       "folders.lock", "没有访问权限"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const auto before = snapshot(_data);
    const ChildStart run = startInChild(_data);
    EXPECT_EQ(run.exitCode, 3) << run.output.toStdString();
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("REFUSED\n无法打开锁文件，Sonavi 无法启动。"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("锁文件 %1 用来保证同一时间只有一个 Sonavi 修改这份学习数据")
                                        .arg(file(QString::fromLatin1(c.lockName)))))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.reason))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("数据目录中的文件都没有被改动。"))) << run.output.toStdString();
    EXPECT_EQ(snapshot(_data), before) << "no byte of the data directory changed";
    EXPECT_GT(QFileInfo(file("words.box")).size(), 0);
    // Undo for the next case.
    setMode(_data, 0755);
    if (isRoot()) giveTo(_data, kOtherUid, kOtherGid);
    QFile::remove(file("words.lock"));
  }
}

TEST_F(StartRefusalTest, BoxFileThatCanBeReadButNotWrittenStopsTheStart) {
  if (isRoot()) giveTo(file("words.box"), 0, 0);
  setMode(file("words.box"), 0444);
  const auto before = snapshot(_data);
  const ChildStart run = startInChild(_data);
  EXPECT_EQ(run.exitCode, 3) << run.output.toStdString();
  EXPECT_EQ(run.output, QStringLiteral("REFUSED\n学习数据文件无法写入，Sonavi 无法启动。\n\n文件 %1 可以读取，但无法写入："
                                       "没有访问权限（它或它所在的文件夹可能属于另一个用户）。\n\n"
                                       "请检查这个文件的权限，或者它所在的磁盘是否只读。您的数据没有被改动。")
                            .arg(file("words.box")));
  EXPECT_EQ(snapshot(_data), before) << "the box is neither deleted nor recreated";
}

TEST_F(StartRefusalTest, TheSameDirectoryStartsOnceTheFilesAreUsableAgain) {
  // The refusals above are about the files, not the data: with the rights
  // back, the same start opens the three words.
  const ChildStart run = startInChild(_data);
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  HiveLifecycleService hive;
  hive.initHive(_data);
  EXPECT_EQ(hive.store().box("words")->length(), 3u);
  hive.closeAll();
}

// Whatever the system says about a lock file, the message says what the
// file is and why it cannot be opened, in the user's words.
TEST(StartFailureMessage, LockFileReasonsInChinese) {
  struct Case {
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {EACCES, "没有访问权限（它或它所在的文件夹可能属于另一个用户）"},
      {EPERM, "没有访问权限（它或它所在的文件夹可能属于另一个用户）"},
      {EROFS, "它所在的磁盘或文件系统是只读的"},
      {ENOLCK, "它所在的文件系统不支持文件锁"},
      {EOPNOTSUPP, "它所在的文件系统不支持文件锁"},
      {EMFILE, "系统打开的文件过多"},
      {EIO, "系统错误：Input/output error"},
  };
  for (const auto& c : cases) {
    const LockUnavailableError e("cannot lock", "/data/words.lock", fileProblemFromErrno(c.error),
                                 QString::fromLocal8Bit(std::strerror(c.error)));
    EXPECT_EQ(startFailureMessage(e),
              QStringLiteral("无法打开锁文件，Sonavi 无法启动。\n\n锁文件 /data/words.lock 用来保证同一时间只有一个 Sonavi "
                             "修改这份学习数据。它现在无法打开：%1。\n\n请检查这个文件和数据目录的所有者与权限。"
                             "数据目录中的文件都没有被改动。")
                  .arg(QString::fromUtf8(c.reason)))
        << c.error;
  }
}

// An empty or relative data directory would put the boxes, and their
// recovery, in whatever folder the app was started from.
TEST(DataDirectorySetting, EmptyOrRelativeIsRefusedBeforeAnythingIsOpened) {
  test::TempDir cwd;
  const QByteArray words = QByteArray("a real box of the user's, whatever its bytes");
  test::writeAll(cwd.file("folders.box"), words);
  test::writeAll(cwd.file("words.box"), words);
  const QString oldCwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(cwd.path()));
  const auto before = snapshot(cwd.path());

  struct Case {
    const char* name;
    QStringList args;
    std::optional<QByteArray> env;  // SONAVI_DATA_DIR
    const char* message;
  };
  const Case cases[] = {
      {"--data-dir \"\"", {"sonavi", "--data-dir", ""}, std::nullopt, "数据目录为空。"},
      {"--data-dir=", {"sonavi", "--data-dir="}, std::nullopt, "数据目录为空。"},
      {"SONAVI_DATA_DIR=", {"sonavi"}, QByteArray(), "数据目录为空。"},
      {"--data-dir data", {"sonavi", "--data-dir", "data"}, std::nullopt, "数据目录“data”是相对路径"},
      {"SONAVI_DATA_DIR=.", {"sonavi"}, QByteArray("."), "数据目录“.”是相对路径"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.env) qputenv("SONAVI_DATA_DIR", *c.env); else qunsetenv("SONAVI_DATA_DIR");
    const QString dir = documentsDirectory(c.args);
    try {
      runStoreStartSteps(dir);
      ADD_FAILURE() << "started";
    } catch (const DataDirectoryError& e) {
      const QString message = startFailureMessage(e);
      EXPECT_TRUE(message.startsWith(QStringLiteral("数据目录设置无效，Sonavi 无法启动。\n\n") + QString::fromUtf8(c.message)))
          << message.toStdString();
      EXPECT_TRUE(message.endsWith(QStringLiteral("请用 --data-dir 参数或 SONAVI_DATA_DIR 环境变量给出一个完整的绝对路径，"
                                                  "或者两者都不设置以使用默认位置。没有打开或改动任何文件。")))
          << message.toStdString();
    }
    EXPECT_EQ(snapshot(cwd.path()), before);
  }
  qunsetenv("SONAVI_DATA_DIR");
  // The store below refuses it too, whoever calls it.
  for (const QString& dir : {QString(), QStringLiteral("data")}) {
    HiveLifecycleService hive;
    EXPECT_THROW(hive.initHive(dir), BoxError) << dir.toStdString();
    hive.closeAll();
  }
  EXPECT_EQ(snapshot(cwd.path()), before) << "no file of the working folder is touched";
  QDir::setCurrent(oldCwd);
}

TEST(DataDirectorySetting, UnsetFallsBackToThePlatformPlace) {
  qunsetenv("SONAVI_DATA_DIR");
  const QString dir = documentsDirectory({QStringLiteral("sonavi")});
  EXPECT_TRUE(QDir::isAbsolutePath(dir)) << dir.toStdString();
  EXPECT_NO_THROW(checkDataDirectory(dir));
  EXPECT_EQ(documentsDirectory({"sonavi", "--data-dir", "/srv/sonavi"}), "/srv/sonavi");
}

}  // namespace
}  // namespace sonavi
