// The address a call comes from: the peer, or, when the peer is the reverse proxy the service
// trusts, the client address that proxy puts in X-Real-IP.
#pragma once

#include <httplib.h>

#include <string>

namespace sonavi::service {

std::string clientAddress(const httplib::Request& req, const std::string& trustedProxy);

}  // namespace sonavi::service
