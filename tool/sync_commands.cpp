// sync [--data-dir DIR] [--service-url URL] [--full]
// login EMAIL [--data-dir DIR] [--service-url URL] [--merge]
#include <QDebug>
#include <iostream>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <string>

#include "services/cloud/auth_service.h"
#include "services/storage/storage_service.h"
#include "services/sync/library_account.h"
#include "services/sync/sync_service.h"
#include "data_folder.h"
#include "tool_command.h"
#include "tool_options.h"
#include "platform/device_utils.h"
#include "utils/error_utils.h"

namespace sonavi::tool {

namespace {

// Runs a sync or an e-mail login against the opened data folder. The two command functions check
// the arguments, open the folder, block on a coroutine with QCoro::waitFor and close the folder
// before they return its exit code. The coroutines work on the shared service instances, so the
// folder must stay open until they finish. Progress, prompts and errors go to `err`; `out` gets
// only the final result line.
QCoro::Task<int> runSync(bool full, std::ostream& out, std::ostream& err) {
  auto& sync = SyncService::instance();
  if (!StorageService::instance().damagedBeforeFullSync().isEmpty())
    err << "本机数据文件曾损坏并已修复，本次将完整同步\n";
  // Awaited to its end before sync() starts, so that the sync below begins from the reset state.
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
  // Refused records are listed but do not decide the exit code; that depends on `success` below.
  if (!result.refused.empty()) {
    err << result.refused.size() << " 条记录无法同步\n";
    for (const SyncRefusal& r : result.refused)
      err << "  " << r.table.toStdString() << ' ' << r.key.toStdString() << ": " << r.reason.toStdString() << '\n';
  }
  if (!result.success) {
    err << result.errorMessage.value_or(QString()).toStdString() << '\n';
    co_return 1;
  }
  if (result.fullAfterDamage) err << "本机数据文件曾损坏，本次已完整同步\n";
  nlohmann::ordered_json counts = nlohmann::ordered_json::object();
  // ordered_json keeps insertion order, so the keys come out in the order of result.counts, and
  // dump() without an indent keeps them on one line.
  for (const auto& [name, n] : result.counts) counts[name.toStdString()] = n;
  out << counts.dump() << '\n';
  co_return 0;
}

const QStringList kDataOptions{QStringLiteral("--data-dir"), QStringLiteral("--service-url")};
const char* const kSyncUsage = "[--data-dir DIR] [--service-url URL] [--full]";
const char* const kLoginUsage = "EMAIL [--data-dir DIR] [--service-url URL] [--merge]";

int syncCommand(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, kDataOptions, {QStringLiteral("--full")});
  if (!o.problem.isEmpty() || !o.positional.isEmpty()) return usageError(o.problem, "sync", kSyncUsage, err);
  // On failure the reason is already on `err` and there is no folder to close.
  if (!openDataFolder(o, err)) return 1;
  const int rc = QCoro::waitFor(runSync(o.has("--full"), out, err));
  closeDataFolder();
  return rc;
}

// `email` is taken by value so that the coroutine owns its copy across suspensions. The streams
// are references, which hold because loginCommand waits for the end.
QCoro::Task<int> runLogin(QString email, bool merge, std::ostream& out, std::ostream& err) {
  auto& auth = AuthService::instance();
  auto& storage = StorageService::instance();
  // Kept to be put back when the login is taken back: the library stays where it was.
  const auto watermarks = storage.getSettings()->lastSyncAtByTable;
  try {
    co_await auth.sendCode(email);
    err << "验证码已发送至 " << email.toStdString() << "，请输入验证码:\n";
    std::string code;
    // End of input, as with a closed stdin, ends the login with 1; an empty line still goes on to
    // login().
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
  LibraryAccount account(storage);
  // Asked only once the login has succeeded, so declining means undoing that login.
  if (account.needsMergeConsent()) {
    if (!merge) {
      err << account.mergeQuestion().toStdString() << '\n'
          << "没有登录：要合并，请加 --merge 再登录一次\n";
      co_await account.takeBackLogin(watermarks);
      // 3 sets a missing consent apart from a failed login, which gives 1, so a script can tell
      // when --merge is needed.
      co_return 3;
    }
    // Reached only with --merge. The library is bound here, and the merge itself is left to the
    // next sync.
    account.bindToCurrentAccount();
    err << "本资料库将在下次同步时合并到 " << email.toStdString() << '\n';
  }
  out << "logged in as " << email.toStdString() << '\n';
  co_return 0;
}

int loginCommand(const QStringList& args, std::ostream& out, std::ostream& err) {
  const ToolOptions o = parseOptions(args, kDataOptions, {QStringLiteral("--merge")});
  if (!o.problem.isEmpty() || o.positional.size() != 1) return usageError(o.problem, "login", kLoginUsage, err);
  if (!openDataFolder(o, err)) return 1;
  const int rc = QCoro::waitFor(runLogin(o.positional[0], o.has("--merge"), out, err));
  closeDataFolder();
  return rc;
}

// The empty name makes main match on the first word alone and pass everything after it as
// arguments.
CommandRegistration syncRegistration({"sync", "", kSyncUsage, syncCommand});
CommandRegistration loginRegistration({"login", "", kLoginUsage, loginCommand});

}  // namespace

}  // namespace sonavi::tool
