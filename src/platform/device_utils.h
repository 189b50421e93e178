#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace sonavi {

// The readable name this machine logs in with: the computer name and the
// system, for example "PC-01 (Windows)". Never fails.
QCoro::Task<QString> getDeviceName();

}  // namespace sonavi
