/*
 * Gives the fixed English words for each reason a scan can stop.
 */
#include "store/frame_format.h"

namespace sonavi::frame {

const char* describe(ScanStop stop) {
  switch (stop) {
    case ScanStop::endOfFile: return "no damage";
    case ScanStop::tornFrame: return "torn final frame";
    case ScanStop::lengthPastEnd: return "frame length runs past the end of the file";
    case ScanStop::impossibleLength: return "impossible frame length";
    case ScanStop::checksumMismatch: return "checksum mismatch";
    case ScanStop::unknownKeyKind: return "unknown key kind";
    case ScanStop::undecodableContent: return "undecodable content";
  }
  // Reached only by a value outside the enumeration, since the cases above cover each enumerator.
  return "unknown";
}

}  // namespace sonavi::frame
