#include "models/group.h"

namespace sonavi {

std::shared_ptr<Group> Group::defaultGroup() {
  auto g = std::make_shared<Group>();
  g->id = kDefaultId;
  g->name = QStringLiteral("默认分组");
  g->isDefault = true;
  g->createdAt = AppDateUtils::now();
  g->updatedAt = g->createdAt;
  return g;
}

std::shared_ptr<Group> Group::decode(const FieldSet& f) {
  auto r = std::make_shared<Group>();
  r->id = f.text(0);
  r->name = f.text(1);
  r->createdAt = f.timeOrNow(2);
  r->updatedAt = f.timeOrNow(3);
  r->isDeleted = f.flag(4);
  r->isDefault = f.flag(5);
  return r;
}

void Group::encode(BinaryWriter& w) const {
  w.writeByte(6);
  w.writeByte(0); w.writeText(id);
  w.writeByte(1); w.writeText(name);
  w.writeByte(2); w.writeTime(createdAt);
  w.writeByte(3); w.writeTime(updatedAt);
  w.writeByte(4); w.writeBool(isDeleted);
  w.writeByte(5); w.writeBool(isDefault);
}

}  // namespace sonavi
