#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/trans_type.h"
#include "utils/date_utils.h"

namespace sonavi {

// One entry of the points history.
struct BalanceTransaction {
  std::int64_t id = 0;
  DateTime transDate;
  std::optional<TransType> transType;  // nothing when the code is unknown
  std::int64_t transPoints = 0;        // added (positive) or taken
  std::int64_t balanceAfter = 0;
  std::optional<QString> transNote;

  // All keys but "transNote" are required; throws JsonTypeError otherwise.
  // An integer "transType" the client does not know gives no type.
  static BalanceTransaction fromJson(const nlohmann::ordered_json& json);
  // The same for an entry of the local copy, where an unknown type was
  // written as null: such an entry comes back without a type.
  static BalanceTransaction fromCachedJson(const nlohmann::ordered_json& json);
  // "transType" is the type's code, or null when the type is unknown.
  nlohmann::ordered_json toJson() const;
};

}  // namespace sonavi
