/*
 * Tests the percent-escaping helpers used by the request code: the query and path unescape
 * variants, their round trips through the matching escape functions, and the parsing and encoding
 * of query strings as Params.
 */
#include <gtest/gtest.h>

#include "framework/http/request.h"

namespace vantry::http {
namespace {

TEST(Escape, UnescapeAcceptsValidAndRejectsBrokenEscapes) {
  struct Case {
    std::string in;
    std::optional<std::string> query, path;
  };
  // The query form turns + into a space while the path form keeps it. A % not followed by two hex
  // digits makes both return nullopt, and empty input gives an empty string.
  const Case cases[] = {
      {"a%20b+c", "a b c", "a b+c"},
      {"%E4%B8%AD", "中", "中"},
      {"%2e%2E", "..", ".."},
      {"100%", std::nullopt, std::nullopt},
      {"%4", std::nullopt, std::nullopt},
      {"%zz", std::nullopt, std::nullopt},
      {"%%41", std::nullopt, std::nullopt},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QueryUnescape(c.in), c.query) << c.in;
    EXPECT_EQ(PathUnescape(c.in), c.path) << c.in;
  }
}

TEST(Escape, EscapeRoundTripsThroughUnescape) {
  // The last sample is built with an explicit length so that it holds a NUL byte, which both
  // escapes must carry through.
  const std::string samples[] = {"a b&c=d/e?f#g", "中文 é", "~-._", "100%", std::string("\0x", 2)};
  for (const std::string& s : samples) {
    EXPECT_EQ(QueryUnescape(QueryEscape(s)), s);
    EXPECT_EQ(PathUnescape(PathEscape(s)), s);
    EXPECT_EQ(PathEscape(s).find('/'), std::string::npos) << "a segment never keeps a slash";
  }
  // A space becomes +, so a literal + must become %2B to avoid being read back as a space.
  EXPECT_EQ(QueryEscape("a b+c"), "a+b%2Bc");
}

TEST(Escape, ParseQueryKeepsOrderAndRawTextOfBrokenEscapes) {
  // Repeated names keep their value order and a bare name gives an empty value. The empty pair
  // between && is dropped, and a broken escape keeps its raw text, leaving the five names a, b, c,
  // d and "e f".
  Params p = ParseQuery("a=1&b=x+y&a=2&&c&d=%zz&e%20f=%41");
  EXPECT_EQ(p["a"], (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(p["b"], (std::vector<std::string>{"x y"}));
  EXPECT_EQ(p["c"], (std::vector<std::string>{""}));
  EXPECT_EQ(p["d"], (std::vector<std::string>{"%zz"}));
  EXPECT_EQ(p["e f"], (std::vector<std::string>{"A"}));
  EXPECT_EQ(p.size(), 5u);
}

TEST(Escape, EncodeQuerySortsNamesAndKeepsValueOrder) {
  Params p{{"z", {"1"}}, {"a b", {"2", "1"}}, {"m", {"&="}}};
  // Names come out sorted ("a b", m, z) while the values of one name keep their given order, 2
  // then 1.
  EXPECT_EQ(EncodeQuery(p), "a+b=2&a+b=1&m=%26%3D&z=1");
  EXPECT_EQ(ParseQuery(EncodeQuery(p)), p);
}

}  // namespace
}  // namespace vantry::http
