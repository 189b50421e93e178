#pragma once

#include <QString>
#include <cstdint>

#include "utils/path_component.h"

namespace sonavi {

// Where an imported audio file's copy goes:
// "{documents}/sync/{folder name}/{t}_{file name}". Both names arrive from
// outside (the picker, other devices through the sync), so each is used as
// exactly one path component (safePathComponent).

// "{dataDirectory}/sync/{folder name}", joined with forward slashes.
QString importTargetFolder(const QString& dataDirectory, const QString& folderName);
// "{targetFolder}/{millis}_{file name}".
QString importCopyPath(const QString& targetFolder, std::int64_t millis, const QString& fileName);

}  // namespace sonavi
