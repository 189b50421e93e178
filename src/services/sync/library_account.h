#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/app_settings.h"

namespace sonavi {

class StorageService;

// The account this library's data last went to. A run in another account would push the whole
// library into it (a login forgets every watermark), so that takes the user's word first: the
// login screen, the sync screen and the tool ask, and a run refuses until it is given.
//
// Kept in the settings box beside the settings record ("syncedUserId", "syncedUserEmail"), set by
// every run that starts in the account it may sync with. A library that synced before it was kept
// has none, and its first run records the account it is logged in to.
class LibraryAccount {
 public:
  explicit LibraryAccount(StorageService& storage) : _storage(storage) {}

  struct Account {
    QString userId;
    QString email;  // empty when not known
  };
  std::optional<Account> synced() const;
  // Logged in to an account other than the one this library last synced with.
  bool needsMergeConsent() const;
  // The library now belongs to the logged-in account (the user agreed, or it is the same one).
  void bindToCurrentAccount();

  // The user did not agree: the login is taken back (as a logout), and the watermarks the login
  // forgot are put back, so the library goes on where it was with the account it synced with.
  QCoro::Task<> takeBackLogin(std::optional<TextMap> watermarks);

  // The question, in the words the screens and the tool use.
  QString mergeQuestion() const;
  // Why a run did not start.
  QString mergeRefusal() const;

 private:
  StorageService& _storage;
};

}  // namespace sonavi
