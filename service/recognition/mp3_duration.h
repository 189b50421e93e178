// The length of an MPEG audio (MP3) file from the frames it holds, not from a Xing, Info or VBRI
// header, which may claim fewer frames than follow it.
#pragma once

#include <optional>
#include <string>

namespace sonavi::service {

// Seconds of audio in the file's MPEG audio frames, each frame counted by its own header. Nothing
// when the file does not start (after an ID3v2 tag) with two frames in a row.
std::optional<double> mp3Seconds(const std::string& path);

}  // namespace sonavi::service
