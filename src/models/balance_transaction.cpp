/*
 * Converts points history entries between JSON and BalanceTransaction. Both parsers share one
 * reader and differ only in whether a null type is accepted, because toJson writes an unknown type
 * as null and the local copy must be readable again.
 */
#include "models/balance_transaction.h"

#include "utils/json_fields.h"

namespace sonavi {

namespace jf = json_fields;

namespace {

BalanceTransaction read(const nlohmann::ordered_json& json, bool nullTypeAllowed) {
  jf::object(json, "BalanceTransaction");
  BalanceTransaction t;
  t.id = jf::integer(json, "id");
  t.transDate = jf::time(json, "transDate");
  const auto type = nullTypeAllowed ? jf::optInteger(json, "transType") : jf::integer(json, "transType");
  // A code the client does not know leaves the type empty, so its number is lost and toJson writes
  // null.
  if (type) t.transType = transTypeFromCode(*type);
  t.transPoints = jf::integer(json, "transPoints");
  t.balanceAfter = jf::integer(json, "balanceAfter");
  t.transNote = jf::optText(json, "transNote");
  return t;
}

}  // namespace

BalanceTransaction BalanceTransaction::fromJson(const nlohmann::ordered_json& json) { return read(json, false); }

BalanceTransaction BalanceTransaction::fromCachedJson(const nlohmann::ordered_json& json) { return read(json, true); }

nlohmann::ordered_json BalanceTransaction::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["transDate"] = AppDateUtils::toApiString(transDate).toStdString();
  // Both branches are wrapped as JSON values because the conditional operator needs one common
  // type.
  j["transType"] = transType ? nlohmann::ordered_json(transTypeCode(*transType)) : nlohmann::ordered_json(nullptr);
  j["transPoints"] = transPoints;
  j["balanceAfter"] = balanceAfter;
  j["transNote"] = transNote ? nlohmann::ordered_json(transNote->toStdString()) : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace sonavi
