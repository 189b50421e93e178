// sonavi-tool: looks inside a user's data for support and tests.
#include <QCoreApplication>
#include <iostream>

#include "tool_command.h"

namespace sonavi::tool {
std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}
}  // namespace sonavi::tool

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  using sonavi::tool::commands;
  for (const auto& c : commands()) {
    // A command without a second word ("sync", "login") takes the rest as its arguments.
    if (*c.name == '\0') {
      if (!args.isEmpty() && args[0] == QLatin1String(c.group)) return c.run(args.mid(1), std::cout, std::cerr);
    } else if (args.size() >= 2 && args[0] == QLatin1String(c.group) && args[1] == QLatin1String(c.name)) {
      return c.run(args.mid(2), std::cout, std::cerr);
    }
  }
  std::cerr << "usage:\n";
  for (const auto& c : commands()) {
    std::cerr << "  sonavi-tool " << c.group << (*c.name ? " " : "") << c.name << ' ' << c.usage << '\n';
  }
  return 2;
}
