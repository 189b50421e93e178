#pragma once

#include <qcoro/qcorotask.h>

namespace sonavi {

class DialogHost;

// Before this library first syncs with an account other than the one it last synced with: asks
// whether to merge it into that account ("合并到该账号" or "取消"). True when a run may go on
// (nothing to ask, or the user agreed, which the library then keeps); false when the user said no
// or closed the question. The login screen and the sync screen ask it.
QCoro::Task<bool> askToMergeLibrary(DialogHost* host);

}  // namespace sonavi
