#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace sonavi {

// The kind of a points transaction; the integer code is the one on the wire.
enum class TransType { gift, asr, asrRefund, purchase, refund };

struct TransTypeInfo {
  TransType value;
  std::int64_t code;
  const char* label;  // shown to the user
};

// Every value in enumeration order.
const std::array<TransTypeInfo, 5>& transTypes();
std::int64_t transTypeCode(TransType type);
QString transTypeLabel(TransType type);
// The first value with this code, or nothing when the code is unknown.
std::optional<TransType> transTypeFromCode(std::int64_t code);
// Shown for a transaction without a known type.
inline const QString kUnknownTransTypeLabel = QStringLiteral("其他");

}  // namespace sonavi
