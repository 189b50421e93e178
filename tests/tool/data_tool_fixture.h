#pragma once

#include <QStringList>

#include "support/store_fixture.h"
#include "tool_run.h"

namespace sonavi::test {

// A data folder of the test's own, open in this process as the app holds it.
class DataToolTest : public StoreTest {
 protected:
  // Runs `sonavi-tool ARGS --data-dir DIR` with the folder closed here (as
  // when the app is not running), then opens it again to read what changed.
  ToolRun change(QStringList args) {
    _hive->closeAll();
    args << QStringLiteral("--data-dir") << _dir.path();
    const ToolRun run = runTool(args);
    reopen();
    return run;
  }
};

}  // namespace sonavi::test
