#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <map>

#include "store/value.h"

namespace sonavi {

// A key of a box: an unsigned 32-bit integer or a text. Integer keys sort
// before text keys; texts sort by their UTF-16 code units.
struct BoxKey {
  bool isInt = false;
  std::uint32_t intKey = 0;
  QString textKey;

  static BoxKey text(QString s) { return {false, 0, std::move(s)}; }
  static BoxKey integer(std::uint32_t i) { return {true, i, {}}; }

  bool operator<(const BoxKey& o) const {
    if (isInt != o.isInt) return isInt;
    if (isInt) return intKey < o.intKey;
    return QString::compare(textKey, o.textKey, Qt::CaseSensitive) < 0;
  }
  bool operator==(const BoxKey& o) const {
    return isInt == o.isInt && (isInt ? intKey == o.intKey : textKey == o.textKey);
  }
};

// One live entry of a box and where its frame lies in the box file.
struct BoxEntry {
  Value value;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

using BoxIndex = std::map<BoxKey, BoxEntry>;

}  // namespace sonavi
