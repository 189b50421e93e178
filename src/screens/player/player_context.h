#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "models/audio_file.h"
#include "models/sentence.h"
#include "screens/player/sentence_units.h"

namespace sonavi {

class AudioService;

// What the player screen and its parts share: the file loaded and its
// folder's files (the playlist), the file's sentences in time order and the
// units they make, the sentence being heard, and the player. The page keeps
// it current; the parts read it and ask the page through its hooks.
struct PlayerContext {
  std::shared_ptr<AudioFile> file;
  std::vector<std::shared_ptr<AudioFile>> files;
  int fileIndex = -1;
  std::vector<std::shared_ptr<Sentence>> sentences;
  SentenceUnits units;
  int currentSentenceIndex = -1;

  // The shared player (none without an audio engine).
  std::function<AudioService*()> audio;
  // Where the player stands (ms), as its last position event said.
  std::function<std::int64_t()> positionMs;
  // Reads the loaded file's sentences again (after they changed in storage).
  std::function<void()> reloadSentences;
  // The sentence the keys act on: the first of the drill's unit, or the one
  // being heard (-1 for none).
  std::function<int()> actedSentence;
  // Where the drill stands (idle without one).
  std::function<SentenceDrill::Phase()> drillPhase;

  bool hasSentence(int index) const { return index >= 0 && index < static_cast<int>(sentences.size()); }
  // The loaded file is still the one with this id.
  bool isLoaded(const QString& fileId) const { return file && file->id == fileId; }
};

}  // namespace sonavi
