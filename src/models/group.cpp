/*
 * Creates the default group and builds the field table for stored groups, where both times take
 * the current time when missing.
 */
#include "models/group.h"

namespace sonavi {

std::shared_ptr<Group> Group::defaultGroup() {
  auto g = std::make_shared<Group>();
  g->id = kDefaultId;
  g->name = QStringLiteral("默认分组");
  g->isDefault = true;
  g->createdAt = AppDateUtils::now();
  // Copied so that both times are equal; a second now() could differ.
  g->updatedAt = g->createdAt;
  return g;
}

const FieldList<Group>& Group::fields() {
  static const FieldList<Group> list = {
      field<&Group::id>(0, "id"),
      field<&Group::name>(1, "name"),
      fieldOrNow<&Group::createdAt>(2, "createdAt"),
      fieldOrNow<&Group::updatedAt>(3, "updatedAt"),
      field<&Group::isDeleted>(4, "isDeleted"),
      field<&Group::isDefault>(5, "isDefault"),
  };
  return list;
}

}  // namespace sonavi
