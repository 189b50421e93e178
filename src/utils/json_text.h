#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace sonavi {

// A JSON value as text: a string as it is, anything else in its JSON form.
inline QString jsonAsText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

}  // namespace sonavi
