// A timed sentence as the recognition answer gives it: {"text", "startTime", "endTime", "words":
// [{"text", "startTime", "endTime"}]}, times in milliseconds.
#pragma once

#include "recogniser.h"
#include "sentence_splitter.h"

namespace sonavi::service {

Json sentenceJson(const TimedSentence& sentence);

}  // namespace sonavi::service
