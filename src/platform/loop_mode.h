#pragma once

namespace sonavi {

// The player's repeat mode: no repetition, the current file, the folder's list.
enum class LoopMode { off, one, all };

}  // namespace sonavi
