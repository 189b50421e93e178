/*
 * Brings the store and the services around it up one step after another, and turns an exception
 * that ends the start into text for the user. Each later step leans on earlier ones:
 * StorageService is bound to the store that initHive opened, and the migrations reach their
 * records through StorageService. Nothing is caught here, so the first failure skips the remaining
 * steps; startFailureMessage then chooses its text by the exception's dynamic type.
 */
#include "startup/start_sequence.h"

#include "platform/data_protection.h"
#include "services/cloud/api_client.h"
#include "services/cloud/cloud_paths.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "startup/data_directory.h"
#include "startup/migrations.h"
#include "startup/start_timing.h"
#include "store/box_errors.h"

namespace sonavi {

namespace {

// The result is placed inside a longer sentence by startFailureMessage, so it has no closing
// punctuation. A problem without its own text ends in the system's error text.
QString problemText(const BoxFileError& e) {
  switch (e.problem()) {
    case FileProblem::permissionDenied:
      return QStringLiteral("没有访问权限（它或它所在的文件夹可能属于另一个用户）");
    case FileProblem::readOnlyFileSystem:
      return QStringLiteral("它所在的磁盘或文件系统是只读的");
    case FileProblem::locksNotSupported:
      return QStringLiteral("它所在的文件系统不支持文件锁");
    case FileProblem::tooManyOpenFiles:
      return QStringLiteral("系统打开的文件过多");
    case FileProblem::other:
      break;
  }
  return QStringLiteral("系统错误：%1").arg(e.systemText());
}

}  // namespace

void runStoreStartSteps(const QString& dataDir) {
  checkDataDirectory(dataDir);
  StorageService::instance().setDataProtection(createPlatformDataProtection(dataDir));
  auto& hive = HiveLifecycleService::instance();
  hive.initHive(dataDir);
  // A mark counts everything since the previous one, so the directory check and the data
  // protection belong to this step.
  StartTiming::instance().mark("box open");
  StorageService::instance().init(hive.store());
  CloudPaths::setDocumentsDirectory(dataDir);
  ApiClient::instance().init();
  StartTiming::instance().mark("service client");
  runMigrations(*hive.store().box(QStringLiteral("app_migration")));
  StartTiming::instance().mark("migrations");
  // The first screen's figures are read while its window is built.
  StorageService::instance().prepareFiguresInBackground();
}

QString startFailureMessage(const std::exception& error) {
  if (const auto* e = dynamic_cast<const DataDirectoryError*>(&error)) {
    // A setting of three spaces is reported as empty, while "data" is reported as relative and
    // quoted.
    const QString what = e->setting().trimmed().isEmpty()
                             ? QStringLiteral("数据目录为空。")
                             : QStringLiteral("数据目录“%1”是相对路径，它指向哪里取决于从哪个文件夹启动。").arg(e->setting());
    return QStringLiteral("数据目录设置无效，Sonavi 无法启动。\n\n%1\n请用 --data-dir 参数或 SONAVI_DATA_DIR "
                          "环境变量给出一个完整的绝对路径，或者两者都不设置以使用默认位置。没有打开或改动任何文件。")
        .arg(what);
  }
  if (dynamic_cast<const BoxLockedError*>(&error)) {
    return QStringLiteral("Sonavi 已经在运行。请切换到已打开的窗口，或先关闭它再重新启动。");
  }
  if (const auto* e = dynamic_cast<const LockUnavailableError*>(&error)) {
    return QStringLiteral("无法打开锁文件，Sonavi 无法启动。\n\n锁文件 %1 用来保证同一时间只有一个 Sonavi "
                          "修改这份学习数据。它现在无法打开：%2。\n\n请检查这个文件和数据目录的所有者与权限。"
                          "数据目录中的文件都没有被改动。")
        .arg(e->path(), problemText(*e));
  }
  if (const auto* e = dynamic_cast<const BoxNotWritableError*>(&error)) {
    return QStringLiteral("学习数据文件无法写入，Sonavi 无法启动。\n\n文件 %1 可以读取，但无法写入：%2。\n\n"
                          "请检查这个文件的权限，或者它所在的磁盘是否只读。您的数据没有被改动。")
        .arg(e->path(), problemText(*e));
  }
  // Tested after the specific errors: dynamic_cast also matches derived types, and this general
  // text would hide theirs.
  if (dynamic_cast<const BoxError*>(&error)) {
    return QStringLiteral("无法打开学习数据，Sonavi 无法启动。\n请检查数据目录是否存在且可写。\n\n详细信息：%1")
        .arg(QString::fromUtf8(error.what()));
  }
  return QStringLiteral("Sonavi 启动失败。\n\n详细信息：%1").arg(QString::fromUtf8(error.what()));
}

}  // namespace sonavi
