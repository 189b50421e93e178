// subtitle parse FILE
#include <QCoro/QCoroTask>
#include <iostream>
#include <nlohmann/json.hpp>

#include "services/subtitles/subtitle_parser.h"
#include "tool_command.h"

namespace sonavi::tool {

namespace {

using Json = nlohmann::ordered_json;

// JSON on one line with a space after every ":" and ",", as the documented
// examples of the tool's output are written.
std::string spacedJson(const Json& j) {
  const auto text = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  std::string s;
  if (j.is_object()) {
    s += '{';
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it != j.begin()) s += ", ";
      s += text(Json(it.key())) + ": " + spacedJson(it.value());
    }
    return s + '}';
  }
  if (j.is_array()) {
    s += '[';
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it != j.begin()) s += ", ";
      s += spacedJson(*it);
    }
    return s + ']';
  }
  return text(j);
}

// {"entries": [{"startTime": 1500.0, "endTime": 2250.0, "text": "Hello", "translation": null}, ...],
//  "error": null}, or no entries and the error text. Exit 1 when the file gives an error.
int parse(const QStringList& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: sonavi-tool subtitle parse FILE\n";
    return 2;
  }
  const SubtitleParseResult result = QCoro::waitFor(SubtitleParser::parseFile(args[0]));
  Json doc = Json::object();
  Json entries = Json::array();
  for (const SubtitleEntry& e : result.entries) {
    Json entry = Json::object();
    entry["startTime"] = e.startTime;
    entry["endTime"] = e.endTime;
    entry["text"] = e.text.toStdString();
    entry["translation"] = e.translation ? Json(e.translation->toStdString()) : Json(nullptr);
    entries.push_back(std::move(entry));
  }
  doc["entries"] = std::move(entries);
  doc["error"] = result.error ? Json(result.error->toStdString()) : Json(nullptr);
  out << spacedJson(doc) << '\n';
  return result.error ? 1 : 0;
}

CommandRegistration parseCommand({"subtitle", "parse", "FILE", parse});

}  // namespace

}  // namespace sonavi::tool
