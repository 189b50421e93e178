// Random secrets and digests (OpenSSL): login tokens and codes come from the system's CSPRNG and
// only their SHA-256 is stored; object checksums are MD5 as the client compares them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sonavi::service {

std::string randomHex(std::size_t bytes);
// A decimal code of the given number of digits, uniform over all values.
std::string randomDigits(int count);
std::string sha256Hex(const std::string& data);
std::string md5Hex(const std::string& data);

}  // namespace sonavi::service
