#include "models/audio_file.h"

#include <string>

#include "store/box_errors.h"

namespace sonavi {

std::shared_ptr<AudioFile> AudioFile::decode(const FieldSet& f) {
  auto r = std::make_shared<AudioFile>();
  r->id = f.text(0);
  r->folderId = f.text(1);
  r->filePath = f.text(2);
  r->fileName = f.text(3);
  r->duration = f.integer(4);
  r->createdAt = f.time(5);
  r->isProcessed = f.flag(6);
  const Value& st = f.raw(7);
  if (!st.isEnum() || st.toEnum().typeId != StorageTypeAdapter::kTypeId) {
    throw BoxError(st.isNull() ? "AudioFile field 7 is missing." : "AudioFile field 7 must be a StorageType.");
  }
  r->storageType = static_cast<StorageType>(st.toEnum().index);
  r->updatedAt = f.timeOrNow(8);
  r->isDeleted = f.flag(9);
  r->objectKey = f.optText(10);
  r->sortOrder = f.integer(11);
  return r;
}

void AudioFile::encode(BinaryWriter& w) const {
  w.writeByte(12);
  w.writeByte(0); w.writeText(id);
  w.writeByte(1); w.writeText(folderId);
  w.writeByte(2); w.writeText(filePath);
  w.writeByte(3); w.writeText(fileName);
  w.writeByte(4); w.writeInt(duration);
  w.writeByte(5); w.writeTime(createdAt);
  w.writeByte(6); w.writeBool(isProcessed);
  w.writeByte(7); w.write(StorageTypeAdapter::toValue(storageType));
  w.writeByte(8); w.writeTime(updatedAt);
  w.writeByte(9); w.writeBool(isDeleted);
  w.writeByte(10); writeOptText(w, objectKey);
  w.writeByte(11); w.writeInt(sortOrder);
}

}  // namespace sonavi
