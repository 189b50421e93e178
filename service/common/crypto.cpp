/*
 * Turns OpenSSL's random bytes and one-shot digests into text, lower-case hex or decimal digits.
 * Random values share one helper and digests another; both throw when OpenSSL reports failure, so
 * a failed call never yields a value.
 */
#include "common/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace sonavi::service {

namespace {

std::string toHex(const unsigned char* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0f]);
  }
  return out;
}

void fillRandom(unsigned char* data, std::size_t size) {
  if (RAND_bytes(data, static_cast<int>(size)) != 1) throw std::runtime_error("the system random source failed");
}

// The buffer fits OpenSSL's largest digest and length tells how much was filled: 32 bytes, so 64
// characters, for SHA-256.
std::string digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) throw std::runtime_error("digest failed");
  return toHex(out, length);
}

}  // namespace

std::string randomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  fillRandom(buffer.data(), buffer.size());
  return toHex(buffer.data(), buffer.size());
}

std::string randomDigits(int count) {
  std::string out;
  while (static_cast<int>(out.size()) < count) {
    unsigned char byte = 0;
    fillRandom(&byte, 1);
    // Bytes 0 to 249 give each digit 25 times; accepting 250 to 255 would favour 0 to 5.
    if (byte >= 250) continue;  // keeps the ten digits equally likely
    out.push_back(static_cast<char>('0' + byte % 10));
  }
  return out;
}

std::string sha256Hex(const std::string& data) { return digest(EVP_sha256(), data); }

std::string md5Hex(const std::string& data) { return digest(EVP_md5(), data); }

}  // namespace sonavi::service
