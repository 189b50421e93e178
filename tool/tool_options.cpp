/*
 * Sorts a command's words into option values, flags and positional words in one pass from left to
 * right. Mistakes don't stop the pass: the first is kept in `problem`, which callers check before
 * using the rest and hand to usageError for the message and exit code 2.
 */
#include "tool_options.h"

#include <ostream>

namespace sonavi::tool {

bool ToolOptions::has(const char* option) const {
  const QString name = QString::fromLatin1(option);
  return values.contains(name) || flags.contains(name);
}

ToolOptions parseOptions(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions) {
  ToolOptions o;
  auto note = [&o](const QString& problem) {
    if (o.problem.isEmpty()) o.problem = problem;
  };
  // "--data-dir=/tmp" gives "--data-dir"; a word without "=" is returned whole.
  auto optionName = [](const QString& word) {
    const qsizetype eq = word.indexOf(QLatin1Char('='));
    return eq < 0 ? word : word.left(eq);
  };
  // "--meaning --data-dir DIR" lacks the meaning rather than meaning "--data-dir".
  auto isOption = [&](const QString& word) {
    const QString name = optionName(word);
    return valueOptions.contains(name) || flagOptions.contains(name);
  };
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (!a.startsWith(QLatin1String("--"))) {
      o.positional << a;
      continue;
    }
    const QString name = optionName(a);
    const bool inlineValue = name.size() < a.size();
    if (valueOptions.contains(name)) {
      if (inlineValue) {
        // "--meaning=" stores an empty value, which has() still reports as given.
        o.values.insert(name, a.mid(name.size() + 1));
      } else if (i + 1 < args.size() && !isOption(args[i + 1])) {
        // Steps past the value so that the loop doesn't read it again as a positional word.
        o.values.insert(name, args[++i]);
      } else {
        note(name + QStringLiteral(" needs a value"));
      }
    } else if (!inlineValue && flagOptions.contains(name)) {
      o.flags.insert(name);
    } else {
      note(QStringLiteral("unknown option ") + a);
    }
  }
  return o;
}

int usageError(const QString& problem, const char* command, const char* usage, std::ostream& err) {
  if (!problem.isEmpty()) err << problem.toStdString() << '\n';
  err << "usage: sonavi-tool " << command << ' ' << usage << '\n';
  return 2;
}

}  // namespace sonavi::tool
