#include "providers/listening_tally.h"

#include <algorithm>
#include <cmath>

namespace sonavi {

std::int64_t ListeningTally::take(const Look& look) {
  const std::optional<Look> last = _last;
  _last = look;
  if (!last || !last->playing) return 0;
  const std::int64_t passed = std::min(look.clockMs - last->clockMs, kMaxInterval);
  if (passed <= 0) return 0;
  const double speed = last->speed > 0 && std::isfinite(last->speed) ? last->speed : 1.0;
  std::int64_t heard = 0;
  if (look.entry == last->entry) {
    const std::int64_t advance = look.positionMs - last->positionMs;
    if (advance < 0) {
      // A jump back (the learner's replay, a sentence loop) while it went on
      // playing: it played the whole interval, only the jump is not counted.
      return look.playing ? passed : 0;
    }
    // A stalled player (no advance) has played nothing; a jump forward
    // counts no more than the time that passed.
    heard = std::int64_t(std::llround(double(advance) / speed));
  } else {
    // The next file began: what was heard of it, the rest of the previous
    // one is bounded by the time that passed.
    heard = passed;
  }
  return std::clamp<std::int64_t>(heard, 0, passed);
}

}  // namespace sonavi
