/*
 * Keeps one adapter per type id in a fixed array indexed by that id, and supplies the fallbacks
 * for adapters that do not override the optional reading steps.
 */
#include "store/type_registry.h"

#include <string>

#include "store/binary_reader.h"
#include "store/box_errors.h"

namespace sonavi {

void TypeAdapter::skim(BinaryReader& reader) const { (void)read(reader); }

bool TypeAdapter::readPart(BinaryReader&, StoredObject&, std::uint64_t) const { return false; }

void TypeRegistry::registerAdapter(std::shared_ptr<TypeAdapter> adapter) {
  const int id = adapter->typeId();
  // Tested before the array is indexed, as a one-byte id can reach 255. The limit also keeps the
  // tag in one byte: 32 + 223 = 255.
  if (id > kMaxTypeId) throw BoxError("TypeId " + std::to_string(id) + " not allowed.");
  if (_adapters[id]) throw BoxError("There is already a TypeAdapter for typeId " + std::to_string(id) + ".");
  _adapters[id] = std::move(adapter);
}

bool TypeRegistry::isRegistered(std::uint8_t typeId) const {
  return typeId <= kMaxTypeId && _adapters[typeId] != nullptr;
}

const TypeAdapter* TypeRegistry::adapter(std::uint8_t typeId) const {
  return typeId <= kMaxTypeId ? _adapters[typeId].get() : nullptr;
}

void TypeRegistry::clear() {
  for (auto& a : _adapters) a.reset();
}

}  // namespace sonavi
