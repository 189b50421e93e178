// The length of a PCM WAV file from the audio it holds, not from what its header says.
#pragma once

#include <optional>
#include <string>

namespace sonavi::service {

// Seconds of audio in a PCM (integer, float or extensible) WAV file: every byte from the start of
// its "data" chunk to the end of the file, over the frame size times the sample rate of its "fmt "
// chunk. The data chunk's declared size and the header's byte rate field are not trusted. Nothing
// when the file is not such a WAV file.
std::optional<double> wavSeconds(const std::string& path);

}  // namespace sonavi::service
