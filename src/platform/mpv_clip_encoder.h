#pragma once

#include <QString>

namespace sonavi {

// Cuts the span [startMs, endMs) out of an audio file and encodes it as MP3
// at `outPath`, with libmpv's own encoder (the file is decoded and encoded
// again, so the clip starts and ends where asked whatever the source's
// frames are). Blocks until the clip is written: call it off the UI thread.
// Each call has its own libmpv instance, so calls on several threads do not
// meet. Throws AudioPlayerError, in words for the user, when the source does
// not decode or the clip is not written.
void encodeMp3Clip(const QString& sourcePath, double startMs, double endMs, const QString& outPath);

}  // namespace sonavi
