#include "models/folder.h"

namespace sonavi {

std::shared_ptr<Folder> Folder::decode(const FieldSet& f) {
  auto r = std::make_shared<Folder>();
  r->id = f.text(0);
  r->name = f.text(1);
  r->createdAt = f.time(2);
  r->sortOrder = f.integer(3);
  r->updatedAt = f.timeOrNow(4);
  r->isDeleted = f.flag(5);
  return r;
}

void Folder::encode(BinaryWriter& w) const {
  w.writeByte(6);
  w.writeByte(0); w.writeText(id);
  w.writeByte(1); w.writeText(name);
  w.writeByte(2); w.writeTime(createdAt);
  w.writeByte(3); w.writeInt(sortOrder);
  w.writeByte(4); w.writeTime(updatedAt);
  w.writeByte(5); w.writeBool(isDeleted);
}

}  // namespace sonavi
