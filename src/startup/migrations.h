#pragma once

namespace sonavi {

class Box;

// Brings data written by earlier versions up to date. They run at start, in
// this order, after StorageService is bound; errors are passed on. Each
// migration runs once per data folder and leaves its marker in the box
// "app_migration".
void migrateWordIntervalData(Box& appMigration);
void migrateAudioFileStorageType(Box& appMigration);
void migrateGroupIsDefault(Box& appMigration);
void ensureDefaultGroup();

// All four, in order.
void runMigrations(Box& appMigration);

}  // namespace sonavi
