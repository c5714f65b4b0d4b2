// The request signature of the JSON API and the digest it is built on.
// Pure functions; safe for concurrent use.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vantry::api::base {

// The signature of a set of signed parameters under an application's secret:
// the names in ascending byte order, each written as name "=" value with no
// separator between pairs, the secret appended, the MD5 digest of those bytes
// in lower-case hexadecimal, cut to its first 8 digits. With no parameters the
// secret alone is digested. Example: {pageindex: 1, pagesize: 10} signs the text
// "pageindex=1pagesize=10" followed by the secret.
std::string SignEncrypt(const std::map<std::string, std::string>& params, std::string_view secret);

// The MD5 digest of `data` as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

// Byte-for-byte equality whose running time does not depend on where the texts
// differ (only on their lengths).
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace vantry::api::base
