#include "providers/audio_provider.h"

namespace sonavi {

AudioProvider::AudioProvider(QObject* parent) : QObject(parent) {}

}  // namespace sonavi
