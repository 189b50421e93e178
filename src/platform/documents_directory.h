#pragma once

#include <QString>
#include <QStringList>

namespace sonavi {

// The application documents directory: --data-dir DIR (or --data-dir=DIR)
// in the arguments, else SONAVI_DATA_DIR, else the platform's place (the
// user's Documents folder on Windows, the app data location elsewhere).
// Returned as given: an empty or relative setting is the caller's to refuse.
QString documentsDirectory(const QStringList& arguments);

}  // namespace sonavi
