#pragma once

#include <QProcess>
#include <QStringList>
#include <string>
#include <vector>

namespace sonavi::test {

// One run of the built sonavi-tool: its exit code and both outputs.
struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

inline ToolRun runTool(const QStringList& args) {
  QProcess p;
  p.start(QString::fromUtf8(SONAVI_TOOL_PATH), args);
  p.waitForFinished(30000);
  const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return {code, p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// The lines of an output, without their line ends.
inline std::vector<std::string> outputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace sonavi::test
