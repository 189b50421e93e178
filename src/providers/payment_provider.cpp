/*
 * Construction only passes the parent to QObject, whose child cleanup then applies.
 */
#include "providers/payment_provider.h"

namespace sonavi {

PaymentProvider::PaymentProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
