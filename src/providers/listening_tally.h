#pragma once

#include <cstdint>
#include <optional>

namespace sonavi {

// Turns looks at the player (taken once a second while it plays, and when it
// pauses, ends or moves to another file) into milliseconds of real listening.
// An interval counts only when the player was playing at its start; it
// counts the position's advance at the playing speed, at most the time that
// passed: a jump forward adds no more than the time that passed, a jump back
// while playing on (a replay, a sentence loop) adds the time that passed but
// not the jump, a stalled player adds nothing, and a long gap (a suspended
// machine) adds at most kMaxInterval.
class ListeningTally {
 public:
  struct Look {
    bool playing = false;
    int entry = 0;                 // the playlist entry
    std::int64_t positionMs = 0;   // in the entry
    double speed = 1.0;
    std::int64_t clockMs = 0;      // a monotonic clock
  };
  static constexpr std::int64_t kMaxInterval = 3000;

  // The listening time since the previous look.
  std::int64_t take(const Look& look);
  // Forgets the previous look (another source was loaded).
  void reset() { _last.reset(); }

 private:
  std::optional<Look> _last;
};

}  // namespace sonavi
