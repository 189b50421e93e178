#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <cstddef>
#include <string>

namespace sonavi {

// File steps that must reach the disk in order: data, then the rename, then
// the folder entry that names it.

// Forces the file's written bytes to disk.
bool syncFile(QFile& file);
// Forces the folder holding path (its entries: creations, renames) to disk.
// A no-op where the system offers no such call.
bool syncParentFolder(const QString& path);
// Tests watch the folder syncs through this; null: none. Returns the previous one.
using FolderSyncObserver = void (*)(const QString& path);
FolderSyncObserver setFolderSyncObserver(FolderSyncObserver observer);

// Renames from over to (replacing it). Goes through the function set by
// setReplaceFileFunction, so that tests can make it fail.
bool replaceFile(const QString& from, const QString& to, std::string* error);
using ReplaceFileFunction = bool (*)(const QString& from, const QString& to, std::string* error);
// Sets the function replaceFile calls (null: the real rename); returns the previous one.
ReplaceFileFunction setReplaceFileFunction(ReplaceFileFunction function);

// Writes bytes to a new file (never over an existing one), syncs it and its
// folder; throws std::runtime_error on failure, removing the partial file.
void writeNewFileDurably(const QString& path, const char* data, std::size_t size);

// The name kept beside a damaged file: "<file>.damaged-20261215T101500",
// with "-2", "-3" ... added when that name is taken. Never an existing file.
QString damagedSideFilePath(const QString& path, const QDateTime& when);

}  // namespace sonavi
