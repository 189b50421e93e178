// One fresh service per test, on a temporary data folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "service_process.h"

namespace sonavi::service::test {

class ServiceTest : public ::testing::Test {
 protected:
  // The fixture recogniser answers at once with a known transcript; the speech recognition tests
  // ask for the real one.
  virtual std::vector<std::string> serviceArgs() const {
    return {"--dev", "--recogniser", "fixture", "--asr-delay-ms", "0"};
  }
  void SetUp() override { _service = std::make_unique<ServiceProcess>(_dir.path(), serviceArgs()); }
  void restart(std::vector<std::string> args) {
    _service.reset();
    _service = std::make_unique<ServiceProcess>(_dir.path(), std::move(args));
  }

  ServiceProcess& service() { return *_service; }
  ApiSession as(const Login& login) { return ApiSession(*_service, login.token); }
  ApiSession anonymous() { return ApiSession(*_service); }
  Login login(const std::string& email, const std::string& device = "PC-01 (Linux)") {
    return loginAs(*_service, email, device);
  }

  // Declared before _service, so it is destroyed after it.
  TempDir _dir;
  std::unique_ptr<ServiceProcess> _service;
};

// -1 means no answer arrived.
inline int statusOf(const httplib::Result& result) { return result ? result->status : -1; }
inline std::string codeOf(const httplib::Result& result) {
  const Json body = bodyOf(result);
  return body.is_object() ? body.value("code", "") : "";
}

}  // namespace sonavi::service::test
