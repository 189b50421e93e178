#include "support/store_fixture.h"

#include "models/app_settings.h"
#include "platform/secretbox_protection.h"
#include "services/storage/storage_service.h"

namespace sonavi::test {

void StoreTest::SetUp() {
  const QString keyFile = _dir.file(QStringLiteral("token.key"));
  StorageService::instance().setDataProtection(SecretboxProtection::withKeyFile(keyFile));
  _hive = std::make_unique<HiveLifecycleService>();
  _hive->initHive(_dir.path());
  storage().init(_hive->store());
}

void StoreTest::TearDown() {
  if (_hive) _hive->closeAll();
}

void StoreTest::reopen() {
  _hive->closeAll();
  _hive = std::make_unique<HiveLifecycleService>();
  _hive->initHive(_dir.path());
  storage().init(_hive->store());
}

}  // namespace sonavi::test
