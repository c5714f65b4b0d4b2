/*
 * Pins the signing primitives: hex MD5 digests, the text that SignEncrypt hashes, the exact match
 * that Api::CheckSign requires, and byte-by-byte comparison in ConstantTimeEquals.
 */
#include "api/base/func.h"

#include <gtest/gtest.h>

#include "api/api.h"

namespace vantry::api::base {
namespace {

TEST(Md5HexTest, KnownDigests) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("名=值key"), "6e39435683d2cc1344ed3c7ed17f741e");
}

// Pairs are sorted by key before joining, so the order the call gives them in does not matter. The
// answer is the first eight hex characters of the digest.
TEST(SignEncryptTest, SortedPairsWithoutSeparatorThenTheSecret) {
  // md5("pageindex=1pagesize=10secret123") = 892384f97890e333…
  EXPECT_EQ(SignEncrypt({{"pagesize", "10"}, {"pageindex", "1"}}, "secret123"), "892384f9");
  // md5("secret123") = 5d7845ac6ee7cfff…
  EXPECT_EQ(SignEncrypt({}, "secret123"), "5d7845ac");
}

TEST(CheckSignTest, ExactComparison) {
  ParamMap params{{"pageindex", "1"}, {"pagesize", "10"}};
  struct Case {
    std::string sign;
    bool want;
  } cases[] = {
      {"892384f9", true},   {"892384F9", false}, {"892384f", false},
      {"892384f90", false}, {"", false},         {"892384f8", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Api::CheckSign(params, "secret123", c.sign), c.want) << c.sign;
  EXPECT_FALSE(Api::CheckSign(params, "other", "892384f9"));
}

TEST(ConstantTimeEqualsTest, EqualOnlyWhenEveryByteIs) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
  // The strings are built with explicit lengths, so the bytes after the NUL are compared too.
  EXPECT_FALSE(ConstantTimeEquals(std::string("a\0c", 3), std::string("a\0d", 3)));
}

}  // namespace
}  // namespace vantry::api::base
