#pragma once

#include <QByteArray>
#include <QString>

namespace sonavi {

// The desktop keyring (Secret Service, KWallet ...), as far as the token key
// needs it: one secret read or written by name.
class Keyring {
 public:
  enum class Status {
    ok,
    notFound,     // the keyring answered and holds nothing under that name
    noService,    // there is no keyring on this system at all
    unavailable,  // a keyring exists but did not answer now: time-out, locked, refused
  };
  struct Answer {
    Status status = Status::unavailable;
    QByteArray data;  // the secret, for a successful read
    QString detail;   // the keyring's words for a failure
  };

  virtual ~Keyring() = default;
  virtual Answer read(const QString& name) = 0;
  virtual Answer write(const QString& name, const QByteArray& data) = 0;
};

}  // namespace sonavi
