#pragma once

#include <QString>

namespace sonavi {

// The store steps of the start, in order: the data directory's check (nothing
// is opened for an empty or relative one), data protection for the token, the
// boxes (initHive), StorageService.init, the API client (base URL from
// ServiceUrl, set beforehand), the migrations and the default group.
// Throws on failure; a BoxLockedError means another copy of the app is running.
void runStoreStartSteps(const QString& dataDir);

// The Chinese sentence shown when the start stops on an error.
QString startFailureMessage(const std::exception& error);

}  // namespace sonavi
