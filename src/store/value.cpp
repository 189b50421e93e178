#include "store/value.h"

#include "store/box.h"
#include "store/box_errors.h"

namespace sonavi {

void StoredObject::save() {
  if (!_box) throw BoxError("This record is not stored in a box.");
  _box->put(_key, Value(shared_from_this()));
}

void StoredObject::remove() {
  if (!_box) throw BoxError("This record is not stored in a box.");
  _box->deleteKey(_key);
}

}  // namespace sonavi
