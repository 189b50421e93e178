#include "widgets/shared/merge_library_question.h"

#include "services/storage/storage_service.h"
#include "services/sync/library_account.h"
#include "widgets/shared/dialog_host.h"

namespace sonavi {

QCoro::Task<bool> askToMergeLibrary(DialogHost* host) {
  if (!LibraryAccount(StorageService::instance()).needsMergeConsent()) co_return true;
  if (!host) co_return false;
  const ConfirmRequest ask{QStringLiteral("合并到这个账号？"),
                           LibraryAccount(StorageService::instance()).mergeQuestion(),
                           QStringLiteral("合并到该账号"), QStringLiteral("取消"), false};
  const std::optional<bool> answer = co_await host->confirm(ask);
  // The login may have changed while the question was open (a 401 elsewhere): ask about what holds now.
  LibraryAccount account(StorageService::instance());
  if (!answer.value_or(false) || !account.needsMergeConsent()) co_return answer.value_or(false);
  account.bindToCurrentAccount();
  co_return true;
}

}  // namespace sonavi
