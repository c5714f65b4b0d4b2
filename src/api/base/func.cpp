/*
 * Computes MD5 through OpenSSL's EVP interface, and from that digest builds the API signature and
 * the comparison used to check it.
 */
#include "api/base/func.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vantry::api::base {

std::string Md5Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest unavailable");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first, so a digest byte 0x3A becomes "3a".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string SignEncrypt(const std::map<std::string, std::string>& params, std::string_view secret) {
  std::string text;
  // std::map iterates in ascending key order, which gives the signed text its fixed order.
  for (const auto& [name, value] : params) text.append(name).append("=").append(value);
  text.append(secret);
  return Md5Hex(text).substr(0, 8);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Unequal lengths return at once; only equal-length texts get the loop, which runs over every
  // byte.
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace vantry::api::base
