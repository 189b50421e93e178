#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace sonavi {

// One entry of the English-Chinese dictionary, in the column layout of the
// ECDICT data. The same keys serve on the wire and in Word.meaning.
struct EcdictEntry {
  QString word;
  std::optional<QString> phonetic;     // without slashes
  std::optional<QString> definition;   // line breaks may be written as backslash-n
  std::optional<QString> translation;  // same line-break convention
  std::optional<QString> pos;
  std::int64_t collins = 0;  // stars, 0 to 5
  std::int64_t oxford = 0;   // above 0: in the Oxford 3000
  std::optional<QString> tag;  // space-separated word lists
  std::optional<std::int64_t> bnc;
  std::optional<std::int64_t> frq;
  std::optional<QString> exchange;  // "code:form" parts separated by "/"
  std::optional<QString> detail;
  std::optional<QString> audio;
  std::optional<QString> matchedBy;

  // Throws JsonTypeError when a key holds a value of the wrong type.
  static EcdictEntry fromJson(const nlohmann::ordered_json& json);
  // All fourteen keys in field order.
  nlohmann::ordered_json toJson() const;

  // The tags joined with " · ", or nothing when there are none.
  std::optional<QString> displayTags() const;
  // Chinese label to word form, in first-seen order of the labels.
  std::vector<std::pair<QString, QString>> exchangeMap() const;
};

}  // namespace sonavi
