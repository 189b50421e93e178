// libFuzzer target: the first byte picks the extension, the rest is the
// file's bytes, decoded as a file would be and parsed. Beyond crashes and
// sanitizer reports it checks what every result must hold.
#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "services/subtitles/subtitle_encoding.h"
#include "services/subtitles/subtitle_parser.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kExtensions[] = {"srt", "vtt", "ssa", "ass", "sub", "lrc", "SRT", "txt"};
  if (size == 0) return 0;
  const QString extension = QString::fromLatin1(kExtensions[data[0] % std::size(kExtensions)]);
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QString content = sonavi::decodeSubtitleBytes(bytes);
  const sonavi::SubtitleParseResult result = sonavi::SubtitleParser::parseContent(content, extension);
  if (result.error) {
    check(result.entries.isEmpty(), "a failed result has no entries");
    check(!result.error->isEmpty(), "an error has its text");
  } else {
    check(!result.entries.isEmpty(), "a successful result has an entry");
  }
  double previousStart = -INFINITY;
  for (const sonavi::SubtitleEntry& e : result.entries) {
    check(std::isfinite(e.startTime) && std::isfinite(e.endTime), "times are finite");
    check(e.startTime < e.endTime, "an entry ends after it starts");
    check(!e.text.isEmpty(), "an entry has text");
    check(!e.translation || !e.translation->isEmpty(), "a translation has text");
    if (extension == u"lrc") {
      check(previousStart < e.startTime, "lyrics come sorted by time, one entry per time");
      previousStart = e.startTime;
    }
  }
  return 0;
}
