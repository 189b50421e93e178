#include "support/store_fixture.h"

#include "models/app_settings.h"
#include "platform/secretbox_protection.h"
#include "services/cloud/cloud_paths.h"
#include "services/storage/storage_service.h"

namespace sonavi::test {

void StoreTest::SetUp() {
  // Downloads, dictionary entries and recordings go below the temporary
  // directory too, never into the user's own data folder.
  CloudPaths::setDocumentsDirectory(_dir.path());
  const QString keyFile = _dir.file(QStringLiteral("token.key"));
  StorageService::instance().setDataProtection(SecretboxProtection::withKeyFile(keyFile));
  _hive = std::make_unique<HiveLifecycleService>();
  _hive->initHive(_dir.path());
  storage().init(_hive->store());
}

void StoreTest::TearDown() {
  if (_hive) _hive->closeAll();
  CloudPaths::setDocumentsDirectory(QString());
}

void StoreTest::reopen() {
  _hive->closeAll();
  _hive = std::make_unique<HiveLifecycleService>();
  _hive->initHive(_dir.path());
  storage().init(_hive->store());
}

}  // namespace sonavi::test
