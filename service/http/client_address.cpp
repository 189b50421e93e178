#include "http/client_address.h"

#include <arpa/inet.h>

namespace sonavi::service {

namespace {

bool isIpAddress(const std::string& text) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

}  // namespace

std::string clientAddress(const httplib::Request& req, const std::string& trustedProxy) {
  // Anyone else may send the header too, so it counts only from the proxy, and only when it
  // holds one plain address.
  if (trustedProxy.empty() || req.remote_addr != trustedProxy) return req.remote_addr;
  const std::string named = req.get_header_value("X-Real-IP");
  return isIpAddress(named) ? named : req.remote_addr;
}

}  // namespace sonavi::service
