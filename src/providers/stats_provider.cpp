#include "providers/stats_provider.h"

namespace sonavi {

StatsProvider::StatsProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
