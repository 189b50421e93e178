/*
 * Keeps the code and label of each transaction kind in one table, which the lookups in both
 * directions share.
 */
#include "models/trans_type.h"

namespace sonavi {

const std::array<TransTypeInfo, 5>& transTypes() {
  static const std::array<TransTypeInfo, 5> kTypes{{
      {TransType::gift, 1, "赠送"},
      {TransType::asr, 2, "音频识别"},
      {TransType::asrRefund, 3, "音频识别退款"},
      {TransType::purchase, 4, "购买"},
      {TransType::refund, 5, "退款扣除"},
  }};
  return kTypes;
}

// The enumerator's position is the row index, so the rows must follow the enum's order: purchase
// is at position 3 and gives code 4. A value outside the table makes at() throw std::out_of_range.
std::int64_t transTypeCode(TransType type) { return transTypes().at(static_cast<std::size_t>(type)).code; }

QString transTypeLabel(TransType type) {
  return QString::fromUtf8(transTypes().at(static_cast<std::size_t>(type)).label);
}

std::optional<TransType> transTypeFromCode(std::int64_t code) {
  for (const auto& t : transTypes()) {
    if (t.code == code) return t.value;
  }
  return std::nullopt;
}

}  // namespace sonavi
