#include "providers/word_provider.h"

namespace sonavi {

WordProvider::WordProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
