#pragma once

#include <QStringList>
#include <functional>
#include <iosfwd>

namespace sonavi::tool {

// One command of the maintenance tool: "box dump", "box check", ...
struct Command {
  const char* group;
  const char* name;
  const char* usage;
  std::function<int(const QStringList& args, std::ostream& out, std::ostream& err)> run;
};

// Each command file adds its commands here.
std::vector<Command>& commands();

struct CommandRegistration {
  explicit CommandRegistration(Command c) { commands().push_back(std::move(c)); }
};

}  // namespace sonavi::tool
