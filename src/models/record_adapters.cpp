/*
 * Walks one compile-time list of record types to register their encoders and to look up type and
 * field names, so a type added to the tuple is covered by all three. The walk passes null pointers
 * that only carry the type and must not be dereferenced. StorageType is not in the list and is
 * handled apart.
 */
#include "models/record_adapters.h"

#include <tuple>

#include "store/type_registry.h"

namespace sonavi {

namespace {

// Every record type kept in a box; each one's fields() describes it.
using RecordTypes =
    std::tuple<Folder, AudioFile, Sentence, Word, SentenceWord, AppSettings, ReviewHistory, Group, PlaybackState>;

// Calls fn with a null pointer of each record type.
template <typename Fn, std::size_t... I>
void visitTypes(Fn&& fn, std::index_sequence<I...>) {
  (fn(static_cast<std::tuple_element_t<I, RecordTypes>*>(nullptr)), ...);
}

template <typename Fn>
void eachRecordType(Fn&& fn) {
  visitTypes(fn, std::make_index_sequence<std::tuple_size_v<RecordTypes>>{});
}

}  // namespace

void registerRecordAdapters(TypeRegistry& registry) {
  eachRecordType([&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    registry.registerAdapter(std::make_shared<RecordAdapter<T>>());
  });
  registry.registerAdapter(std::make_shared<StorageTypeAdapter>());
}

const char* recordTypeName(std::uint8_t typeId) {
  const char* name = typeId == StorageTypeAdapter::kTypeId ? "StorageType" : "Unknown";
  eachRecordType([&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    // The walk cannot stop early, so a match is remembered while the remaining types are still
    // visited.
    if (T::kTypeId == typeId) name = T::kTypeName;
  });
  return name;
}

const char* recordFieldName(std::uint8_t typeId, int n) {
  // Stays null for StorageType too, which has no field table here.
  const char* name = nullptr;
  eachRecordType([&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    if (T::kTypeId != typeId) return;
    for (const auto& f : T::fields()) {
      if (f.number == n) name = f.name;
    }
  });
  return name;
}

}  // namespace sonavi
