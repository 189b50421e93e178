/*
 * The constructor forwards its parent to QObject and sets nothing else.
 */
#include "providers/sentence_provider.h"

namespace sonavi {

SentenceProvider::SentenceProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
