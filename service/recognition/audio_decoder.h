// Decodes an audio file of any format FFmpeg reads (MP3, M4A/AAC, WAV, Ogg Vorbis/Opus, FLAC...)
// into the samples speech recognition works on: 16 kHz, one channel, signed 16-bit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace sonavi::service {

constexpr int kSpeechSampleRate = 16000;

// Runs ffmpeg on the file and hands the samples to onSamples as they come, in pieces; onSamples
// returns false to stop early (decodeAudio then returns false); an exception from it ends ffmpeg
// and goes on. Throws when ffmpeg cannot be run or cannot read the file.
bool decodeAudio(const std::string& path, const std::function<bool(std::span<const int16_t>)>& onSamples);

}  // namespace sonavi::service
