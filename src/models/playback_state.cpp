#include "models/playback_state.h"

namespace sonavi {

std::shared_ptr<PlaybackState> PlaybackState::decode(const FieldSet& f) {
  auto r = std::make_shared<PlaybackState>();
  r->folderId = f.text(0);
  r->audioFileId = f.text(1);
  r->fileName = f.text(2);
  r->position = f.integer(3);
  r->duration = f.integer(4);
  r->updatedAt = f.timeOrNow(5);
  return r;
}

void PlaybackState::encode(BinaryWriter& w) const {
  w.writeByte(6);
  w.writeByte(0); w.writeText(folderId);
  w.writeByte(1); w.writeText(audioFileId);
  w.writeByte(2); w.writeText(fileName);
  w.writeByte(3); w.writeInt(position);
  w.writeByte(4); w.writeInt(duration);
  w.writeByte(5); w.writeTime(updatedAt);
}

}  // namespace sonavi
