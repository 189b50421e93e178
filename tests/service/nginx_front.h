// nginx in front of a running service, as the deployment runs it: the shipped config rendered
// with a fresh self-signed certificate and a free loopback port, nginx started in the foreground
// and stopped with the object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace sonavi::service::test {

class NginxFront {
 public:
  NginxFront(const std::filesystem::path& dir, int upstreamPort, const std::string& headTimeout);
  ~NginxFront();

  int port() const { return _port; }
  const std::string& certPath() const { return _cert; }

 private:
  pid_t _pid = -1;
  int _port = 0;
  std::string _cert;
};

}  // namespace sonavi::service::test
