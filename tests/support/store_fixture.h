#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "services/storage/hive_lifecycle_service.h"
#include "services/storage/storage_service.h"
#include "support/temp_dir.h"

namespace sonavi::test {

// A test with every box of the application open in a temporary directory
// and StorageService bound to them.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Closes and opens every box again, as a restart would.
  void reopen();

  StorageService& storage() { return StorageService::instance(); }
  Box& box(const char* name) { return *_hive->store().box(QString::fromLatin1(name)); }

  TempDir _dir;
  std::unique_ptr<HiveLifecycleService> _hive;
};

}  // namespace sonavi::test
