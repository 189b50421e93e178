#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "models/sentence.h"
#include "services/subtitles/subtitle_parser.h"

namespace sonavi {

// Turns parsed cues into the sentences of one audio file, not yet in the
// review pool. A cue whose text is blank is skipped; its index still counts,
// so ids keep the cue's position: "s_{t}_{index}_{hash of the untrimmed text}".
std::vector<std::shared_ptr<Sentence>> sentencesFromSubtitles(const QList<SubtitleEntry>& entries,
                                                             const QString& audioFileId);

// A hash of a text that is the same in every run (Qt's qHash is seeded per
// process): h = 31 * h + code unit over the UTF-16 code units, in 32 bits.
std::int32_t stableTextHash(const QString& text);

}  // namespace sonavi
