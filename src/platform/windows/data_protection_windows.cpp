/*
 * Seals and opens byte arrays through DPAPI for the current Windows user. Failing to seal throws,
 * while failing to open gives nullopt, so data of another user or damaged data is an ordinary
 * answer for the caller.
 */
#include <windows.h>
#include <dpapi.h>

#include <stdexcept>

#include "platform/data_protection.h"

namespace sonavi {

namespace {

// DPAPI: the bytes can be opened only by the same Windows user.
class DpapiProtection : public DataProtection {
 public:
  QByteArray protect(const QByteArray& plain) override {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
    DATA_BLOB out{};
    // With UI forbidden the call fails rather than showing a prompt.
    if (!CryptProtectData(&in, L"Sonavi", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      throw std::runtime_error("CryptProtectData failed");
    }
    QByteArray result(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    // DPAPI allocates the output itself and leaves it to the caller to free; QByteArray has made
    // its own copy by now.
    LocalFree(out.pbData);
    return result;
  }

  std::optional<QByteArray> unprotect(const QByteArray& data) override {
    DATA_BLOB in{static_cast<DWORD>(data.size()), reinterpret_cast<BYTE*>(const_cast<char*>(data.constData()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return std::nullopt;
    QByteArray result(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    LocalFree(out.pbData);
    return result;
  }
};

}  // namespace

std::shared_ptr<DataProtection> createPlatformDataProtection(const QString&) {
  return std::make_shared<DpapiProtection>();
}

}  // namespace sonavi
