#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace sonavi {

class DataProtection;
struct AppSettings;

// The login token at rest: sealed by the platform's data protection into
// "protected:v1:" + base64 in the settings record.
class TokenSealer {
 public:
  static inline const QString kProtectedMarker = QStringLiteral("protected:v1:");

  explicit TokenSealer(std::shared_ptr<DataProtection> protection) : _protection(std::move(protection)) {}

  // The stored text for a token; throws BoxError when it cannot be sealed.
  QString seal(const QString& token) const;
  // The token in a stored text, or nothing when it cannot be opened (another
  // user, a lost key). A text without the marker is an older version's plain
  // token and is taken as it is.
  std::optional<QString> open(const QString& stored) const;

  // Fills settings.token from settings.storedToken, once.
  void openInto(AppSettings& settings) const;
  // Brings settings.storedToken in line with settings.token, sealing only a
  // token that changed (or one still stored in plain text).
  void sealInto(AppSettings& settings) const;

 private:
  std::shared_ptr<DataProtection> _protection;
};

}  // namespace sonavi
