#include "startup/start_sequence.h"

#include "models/app_settings.h"
#include "platform/data_protection.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "startup/migrations.h"
#include "store/box_errors.h"

namespace sonavi {

void runStoreStartSteps(const QString& dataDir) {
  AppSettings::setDataProtection(createPlatformDataProtection(dataDir));
  auto& hive = HiveLifecycleService::instance();
  hive.initHive(dataDir);
  StorageService::instance().init(hive.store());
  runMigrations(*hive.store().box(QStringLiteral("app_migration")));
}

QString startFailureMessage(const std::exception& error) {
  if (dynamic_cast<const BoxLockedError*>(&error)) {
    return QStringLiteral("Sonavi 已经在运行。请切换到已打开的窗口，或先关闭它再重新启动。");
  }
  if (dynamic_cast<const BoxError*>(&error)) {
    return QStringLiteral("无法打开学习数据，Sonavi 无法启动。\n请检查数据目录是否存在且可写。\n\n详细信息：%1")
        .arg(QString::fromUtf8(error.what()));
  }
  return QStringLiteral("Sonavi 启动失败。\n\n详细信息：%1").arg(QString::fromUtf8(error.what()));
}

}  // namespace sonavi
