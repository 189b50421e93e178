#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sonavi {

// What the command line asks of the program before anything starts:
// "--help" and "--version" print their text and end the program before any
// window, engine or data folder exists; every other command line starts
// the program ("--data-dir" and "--service-url" are read later by their
// own settings, options of the GUI toolkit by the toolkit).
struct CommandLineRequest {
  // Set: print `text` to the standard output and end with this code.
  std::optional<int> exitCode;
  QString text;
};

CommandLineRequest readCommandLine(const QStringList& arguments);

}  // namespace sonavi
