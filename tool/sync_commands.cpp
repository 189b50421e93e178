// sync [--data-dir DIR] [--service-url URL] [--full]
// login EMAIL [--data-dir DIR] [--service-url URL]
#include <QDebug>
#include <iostream>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <string>

#include "platform/documents_directory.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/service_url.h"
#include "services/storage/hive_lifecycle_service.h"
#include "services/sync/sync_service.h"
#include "startup/start_sequence.h"
#include "store/box_errors.h"
#include "tool_command.h"
#include "utils/device_utils.h"
#include "utils/error_utils.h"

namespace sonavi::tool {

namespace {

struct Options {
  QString dataDir;
  QString serviceUrl;
  bool full = false;
  QStringList positional;
  QString problem;
};

// --data-dir and --service-url take a value (also as --name=value).
Options parse(const QStringList& args) {
  Options o;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    auto value = [&](const char* name, QString& into) {
      const QString flag = QString::fromLatin1(name);
      if (a == flag) {
        if (i + 1 >= args.size()) {
          o.problem = flag + QStringLiteral(" needs a value");
          return true;
        }
        into = args[++i];
        return true;
      }
      if (a.startsWith(flag + QLatin1Char('='))) {
        into = a.mid(flag.size() + 1);
        return true;
      }
      return false;
    };
    if (value("--data-dir", o.dataDir) || value("--service-url", o.serviceUrl)) continue;
    if (a == QLatin1String("--full")) o.full = true;
    else if (a.startsWith(QLatin1String("--"))) o.problem = QStringLiteral("unknown option ") + a;
    else o.positional << a;
  }
  return o;
}

// Opens the data directory as the app does, holding the boxes' locks. While
// the app (or another tool) has the directory open nothing is changed.
bool openData(const Options& o, std::ostream& err) {
  QStringList appArgs;
  if (!o.dataDir.isEmpty()) appArgs << QStringLiteral("--data-dir") << o.dataDir;
  const QString dir = documentsDirectory(appArgs);
  ServiceUrl::set(o.serviceUrl.isEmpty() ? ServiceUrl::fromArguments({}) : o.serviceUrl);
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

void closeData() { HiveLifecycleService::instance().closeAll(); }

QCoro::Task<int> runSync(bool full, std::ostream& out, std::ostream& err) {
  auto& sync = SyncService::instance();
  if (full) co_await sync.resetForFullSync();
  SyncResult result;
  try {
    result = co_await sync.sync([&err](const SyncProgress& p) {
      err << p.phase.toStdString() << ' ' << p.table.toStdString() << ' ' << p.current << '/' << p.total << '\n';
    });
  } catch (const std::exception& e) {
    err << friendlyError(e).toStdString() << '\n';
    co_return 1;
  }
  if (!result.success) {
    err << result.errorMessage.value_or(QString()).toStdString() << '\n';
    co_return 1;
  }
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  for (const auto& [name, n] : result.counts) counts[name.toStdString()] = n;
  out << counts.dump() << '\n';
  co_return 0;
}

int syncCommand(const QStringList& args, std::ostream& out, std::ostream& err) {
  const Options o = parse(args);
  if (!o.problem.isEmpty() || !o.positional.isEmpty()) {
    if (!o.problem.isEmpty()) err << o.problem.toStdString() << '\n';
    err << "usage: sonavi-tool sync [--data-dir DIR] [--service-url URL] [--full]\n";
    return 2;
  }
  if (!openData(o, err)) return 1;
  const int rc = QCoro::waitFor(runSync(o.full, out, err));
  closeData();
  return rc;
}

QCoro::Task<int> runLogin(QString email, std::ostream& out, std::ostream& err) {
  auto& auth = AuthService::instance();
  try {
    co_await auth.sendCode(email);
    err << "验证码已发送至 " << email.toStdString() << "，请输入验证码:\n";
    std::string code;
    if (!std::getline(std::cin, code)) {
      err << "没有读到验证码\n";
      co_return 1;
    }
    const QString trimmed = QString::fromStdString(code).trimmed();
    co_await auth.login(email, trimmed, co_await getDeviceName());
  } catch (const std::exception& e) {
    err << friendlyError(e).toStdString() << '\n';
    co_return 1;
  }
  out << "logged in as " << email.toStdString() << '\n';
  co_return 0;
}

int loginCommand(const QStringList& args, std::ostream& out, std::ostream& err) {
  const Options o = parse(args);
  if (!o.problem.isEmpty() || o.positional.size() != 1 || o.full) {
    if (!o.problem.isEmpty()) err << o.problem.toStdString() << '\n';
    err << "usage: sonavi-tool login EMAIL [--data-dir DIR] [--service-url URL]\n";
    return 2;
  }
  if (!openData(o, err)) return 1;
  const int rc = QCoro::waitFor(runLogin(o.positional[0], out, err));
  closeData();
  return rc;
}

CommandRegistration syncRegistration({"sync", "", "[--data-dir DIR] [--service-url URL] [--full]", syncCommand});
CommandRegistration loginRegistration({"login", "", "EMAIL [--data-dir DIR] [--service-url URL]", loginCommand});

}  // namespace

}  // namespace sonavi::tool
