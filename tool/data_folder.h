#pragma once

#include <QString>
#include <exception>
#include <ostream>

#include "tool_options.h"

namespace sonavi::tool {

// Opens the data directory as the app does (the documents directory from
// --data-dir, given even when empty, or its default; the service address
// from --service-url; the boxes; the migrations), holding the boxes' locks.
// While the app (or another tool) has the directory open nothing is
// changed: false, with the reason on `err`.
bool openDataFolder(const ToolOptions& options, std::ostream& err);
// Flushes and closes every box opened by openDataFolder.
void closeDataFolder();

// Opens the data folder, runs `change` (which returns the exit code) and
// closes the folder again. A change that throws ends with its reason on
// `err` and exit code 1.
template <typename Change>
int withDataFolder(const ToolOptions& options, std::ostream& err, Change change) {
  if (!openDataFolder(options, err)) return 1;
  int rc = 1;
  try {
    rc = change();
  } catch (const std::exception& e) {
    err << "写入学习数据失败: " << e.what() << '\n';
  }
  closeDataFolder();
  return rc;
}

}  // namespace sonavi::tool
