// How long the audio of a stored object lasts, whatever its format: what recognition is charged by.
#pragma once

#include <optional>
#include <string>

namespace sonavi::service {

// The length in seconds of the first audio stream, from the timing of every packet it holds
// (FFmpeg reads the file through without decoding it, so a header's claim does not count and a
// long file is measured in a fraction of its decoding time). Nothing when FFmpeg finds no audio.
std::optional<double> audioStreamSeconds(const std::string& path);

}  // namespace sonavi::service
