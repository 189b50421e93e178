#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <iosfwd>

namespace sonavi::tool {

// A command's arguments: options that take a value ("--data-dir DIR" or
// "--data-dir=DIR"), flags ("--full") and the words that are neither.
struct ToolOptions {
  QMap<QString, QString> values;
  QSet<QString> flags;
  QStringList positional;
  QString problem;  // the first thing wrong with the arguments; empty when none

  bool has(const char* option) const;
  QString value(const char* option) const { return values.value(QString::fromLatin1(option)); }
};

// Reads `args` against the options one command knows; any other word that
// starts with "--" is a problem.
ToolOptions parseOptions(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions = {});

// Writes the problem (when there is one) and the usage line of `command`
// ("sync", "word add") to `err`; the exit code for wrong arguments.
int usageError(const QString& problem, const char* command, const char* usage, std::ostream& err);

}  // namespace sonavi::tool
