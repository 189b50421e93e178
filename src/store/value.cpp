/*
 * Passes a record's saving, removal and destruction on to the box that holds it.
 */
#include "store/value.h"

#include "store/box.h"
#include "store/box_errors.h"

namespace sonavi {

StoredObject::~StoredObject() {
  if (_box && _slot != kNoSlot) _box->forgetBuilt(_slot, this);
}

void StoredObject::save() {
  if (!_box) throw BoxError("This record is not stored in a box.");
  // shared_from_this() requires that a shared_ptr already owns the record.
  _box->put(_key, Value(shared_from_this()));
}

void StoredObject::remove() {
  if (!_box) throw BoxError("This record is not stored in a box.");
  _box->deleteKey(_key);
}

}  // namespace sonavi
