#include "providers/balance_provider.h"

namespace sonavi {

BalanceProvider::BalanceProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
