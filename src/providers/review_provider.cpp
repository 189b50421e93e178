/*
 * Construction hands the parent to QObject, so a non-null parent deletes it.
 */
#include "providers/review_provider.h"

namespace sonavi {

ReviewProvider::ReviewProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
