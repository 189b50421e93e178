#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <cstdint>

namespace sonavi {

// Measures an audio file for an import: loads it into a temporary player
// (paused), takes the length the player reports in whole seconds rounded
// toward zero, 0 when the player reports none, and releases the player.
// A file the player cannot load (missing, empty, not audio) throws
// AudioPlayerError, so the import can skip it.
QCoro::Task<std::int64_t> probeAudioDurationSeconds(QString filePath);

}  // namespace sonavi
