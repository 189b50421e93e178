// A timed sentence as the recognition answer gives it: {"text", "startTime", "endTime", "words":
// [{"text", "startTime", "endTime"}]}, times in milliseconds.
#pragma once

#include "recognition/recogniser.h"
#include "recognition/sentence_splitter.h"

namespace sonavi::service {

Json sentenceJson(const TimedSentence& sentence);

}  // namespace sonavi::service
