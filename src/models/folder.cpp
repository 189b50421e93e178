/*
 * Builds the field table behind stored folders; each field is required except updatedAt, which
 * takes the current time when missing.
 */
#include "models/folder.h"

namespace sonavi {

const FieldList<Folder>& Folder::fields() {
  static const FieldList<Folder> list = {
      field<&Folder::id>(0, "id"),
      field<&Folder::name>(1, "name"),
      field<&Folder::createdAt>(2, "createdAt"),
      field<&Folder::sortOrder>(3, "sortOrder"),
      fieldOrNow<&Folder::updatedAt>(4, "updatedAt"),
      field<&Folder::isDeleted>(5, "isDeleted"),
  };
  return list;
}

}  // namespace sonavi
