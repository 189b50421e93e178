/*
 * Compares two identities: the account last synced with, kept as two text entries in the settings
 * box, and the login held in the settings record. needsMergeConsent reads both,
 * bindToCurrentAccount overwrites the stored one with the login, and takeBackLogin gives the login
 * up instead. The two message builders only read.
 */
#include "services/sync/library_account.h"

#include "services/cloud/auth_service.h"
#include "services/storage/storage_service.h"
#include "store/box.h"

namespace sonavi {

namespace {

const QString kUserIdKey = QStringLiteral("syncedUserId");
const QString kEmailKey = QStringLiteral("syncedUserEmail");

QString textAt(Box& box, const QString& key) {
  const Value v = box.get(key);
  return v.isText() ? v.toText() : QString();
}

QString named(const QString& email) { return email.isEmpty() ? QStringLiteral("另一个账号") : email; }

}  // namespace

// The user id decides: when it is empty or not text, the result is nullopt even if an e-mail is
// stored.
std::optional<LibraryAccount::Account> LibraryAccount::synced() const {
  Box& box = _storage.settings();
  const QString userId = textAt(box, kUserIdKey);
  if (userId.isEmpty()) return std::nullopt;
  return Account{userId, textAt(box, kEmailKey)};
}

bool LibraryAccount::needsMergeConsent() const {
  const auto settings = _storage.getSettings();
  if (!settings->isLoggedIn() || !settings->userId || settings->userId->isEmpty()) return false;
  const auto last = synced();
  return last && last->userId != *settings->userId;
}

void LibraryAccount::bindToCurrentAccount() {
  const auto settings = _storage.getSettings();
  if (!settings->isLoggedIn() || !settings->userId || settings->userId->isEmpty()) return;
  const QString email = settings->userEmail.value_or(QString());
  const auto last = synced();
  // The e-mail is compared too, so a new address under the same id is still recorded.
  if (last && last->userId == *settings->userId && last->email == email) return;
  Box& box = _storage.settings();
  box.put(kUserIdKey, Value(*settings->userId));
  box.put(kEmailKey, Value(email));
}

QCoro::Task<> LibraryAccount::takeBackLogin(std::optional<TextMap> watermarks) {
  co_await AuthService::instance().logout();
  // Read only after the logout has finished, so that the save builds on what the logout left.
  auto settings = _storage.getSettings();
  settings->lastSyncAtByTable = std::move(watermarks);
  _storage.saveSettings(settings);
}

QString LibraryAccount::mergeQuestion() const {
  const auto last = synced();
  const QString now = named(_storage.getSettings()->userEmail.value_or(QString()));
  // The two-argument arg fills both places in one pass, so a "%2" inside the first address stays
  // as it is.
  return QStringLiteral("这个资料库上次与 %1 同步。合并到 %2 会把本资料库的全部学习数据（文件夹、音频文件、句子、单词和复习记录）"
                        "加入该账号，并取回该账号的数据；两个账号的数据会合在一起，无法撤销。")
      .arg(named(last ? last->email : QString()), now);
}

QString LibraryAccount::mergeRefusal() const {
  const auto last = synced();
  return QStringLiteral("这个资料库上次与 %1 同步，现在登录的是 %2：尚未确认把资料库合并到该账号，本次没有同步")
      .arg(named(last ? last->email : QString()), named(_storage.getSettings()->userEmail.value_or(QString())));
}

}  // namespace sonavi
