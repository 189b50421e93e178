#pragma once

#include <QString>
#include <cstdint>

namespace sonavi {

// Where an imported audio file's copy goes:
// "{documents}/sync/{folder name}/{t}_{file name}". Both names arrive from
// outside (the picker, other devices through the sync), so each is used as
// exactly one path component.

// `name` as a single path component: "/", "\\", ":" and control characters
// become "_", and a name that is only dots ("", ".", "..") becomes
// underscores, so it can never climb out of its parent folder.
QString safePathComponent(const QString& name);
// "{dataDirectory}/sync/{folder name}", joined with forward slashes.
QString importTargetFolder(const QString& dataDirectory, const QString& folderName);
// "{targetFolder}/{millis}_{file name}".
QString importCopyPath(const QString& targetFolder, std::int64_t millis, const QString& fileName);

}  // namespace sonavi
