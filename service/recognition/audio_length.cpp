#include "recognition/audio_length.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "common/process_runner.h"

namespace sonavi::service {

std::optional<double> audioStreamSeconds(const std::string& path) {
  // "-progress" prints key=value lines; the last out_time_us is where the stream's last packet
  // ends, in microseconds (out_time_ms is microseconds too, by an old mistake kept for scripts).
  const ProcessResult ffmpeg = runProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-c",
                                           "copy", "-f", "null", "-", "-progress", "pipe:1", "-nostats"});
  if (!ffmpeg.started || ffmpeg.exitCode != 0) return std::nullopt;
  std::istringstream lines(ffmpeg.out);
  std::string line;
  std::optional<double> seconds;
  while (std::getline(lines, line)) {
    if (line.rfind("out_time_us=", 0) != 0) continue;
    char* end = nullptr;
    const char* value = line.c_str() + 12;
    const long long us = std::strtoll(value, &end, 10);
    if (end != value && us > 0) seconds = static_cast<double>(us) / 1e6;
  }
  if (seconds && !std::isfinite(*seconds)) return std::nullopt;
  return seconds;
}

}  // namespace sonavi::service
