/*
 * Brings up the app's stores for one tool command and shuts them down again. The folder and the
 * service address are settled first, then the start steps run on them; a failure becomes a message
 * and false.
 */
#include "data_folder.h"

#include <QStringList>

#include "platform/documents_directory.h"
#include "services/cloud/service_url.h"
#include "services/storage/hive_lifecycle_service.h"
#include "startup/start_sequence.h"
#include "store/box_errors.h"

namespace sonavi::tool {

bool openDataFolder(const ToolOptions& options, std::ostream& err) {
  QStringList appArgs;
  // Passed on only when given, since value() returns an empty string both for an empty option and
  // a missing one.
  if (options.has("--data-dir")) appArgs << QStringLiteral("--data-dir") << options.value("--data-dir");
  const QString dir = documentsDirectory(appArgs);
  const QString serviceUrl = options.value("--service-url");
  // Here an empty address counts as not given.
  ServiceUrl::set(serviceUrl.isEmpty() ? ServiceUrl::fromArguments({}) : serviceUrl);
  try {
    runStoreStartSteps(dir);
  } catch (const BoxLockedError&) {
    err << "数据目录正在被 Sonavi 使用，请先关闭应用: " << dir.toStdString() << '\n';
    return false;
  } catch (const std::exception& e) {
    err << startFailureMessage(e).toStdString() << '\n';
    return false;
  }
  return true;
}

void closeDataFolder() { HiveLifecycleService::instance().closeAll(); }

}  // namespace sonavi::tool
