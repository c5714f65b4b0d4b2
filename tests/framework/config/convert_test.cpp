// The conversion table of configuration values and the dotted-key walk.
#include <gtest/gtest.h>

#include <limits>

#include "framework/config/config.h"

namespace vantry::config {
namespace {

// Doubles truncate toward zero and clamp at the int64 maximum, bools give 1 or 0. Strings take 0x
// in either case as hex, a leading 0 as octal when the digits allow (017 is 15, 08 is 8), ignore
// surrounding spaces and truncate decimals and exponents (1e3 is 1000). Trailing junk, a bare
// "0x", lists and the empty Value give 0.
TEST(ConvertTest, ToInt) {
  struct Case {
    Value in;
    int64_t want;
  };
  const std::vector<Case> cases = {
      {Value(int64_t{8080}), 8080},
      {Value(2.9), 2},
      {Value(-2.9), -2},
      {Value(1e30), std::numeric_limits<int64_t>::max()},
      {Value(true), 1},
      {Value(false), 0},
      {Value("0x1f"), 31},
      {Value("0X1F"), 31},
      {Value("017"), 15},
      {Value("08"), 8},  // not octal digits: decimal
      {Value("0"), 0},
      {Value("-42"), -42},
      {Value(" 42 "), 42},
      {Value("3.99"), 3},
      {Value("1e3"), 1000},
      {Value("12abc"), 0},
      {Value("abc"), 0},
      {Value("0x"), 0},
      {Value("nan"), 0},
      {Value(""), 0},
      {Value("99999999999999999999"), std::numeric_limits<int64_t>::max()},
      {Value(List{Value(1)}), 0},
      {Value(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt(c.in), c.want) << ToDisplayString(c.in);
}

TEST(ConvertTest, ToBool) {
  struct Case {
    Value in;
    bool want;
  };
  // False only for the empty Value, "", "0", any case of no, off or false, zero numbers and false;
  // the string "0.0" is not exactly "0", so it is true.
  const std::vector<Case> cases = {
      {Value(), false},           {Value(""), false},         {Value("0"), false},
      {Value("no"), false},       {Value("OFF"), false},      {Value("False"), false},
      {Value("off"), false},      {Value(int64_t{0}), false}, {Value(0.0), false},
      {Value(false), false},      {Value("yes"), true},       {Value("1"), true},
      {Value("on"), true},        {Value("0.0"), true},       {Value("anything"), true},
      {Value(int64_t{-1}), true}, {Value(0.5), true},         {Value(true), true},
  };
  for (const auto& c : cases) EXPECT_EQ(ToBool(c.in), c.want) << ToDisplayString(c.in);
}

TEST(ConvertTest, ToText) {
  struct Case {
    Value in;
    std::string want;
  };
  // Whole doubles drop ".0"; lists and maps become compact JSON with strings quoted, and "<v>"
  // keeps its angle brackets.
  const std::vector<Case> cases = {
      {Value(int64_t{8080}), "8080"},
      {Value(0.5), "0.5"},
      {Value(3.0), "3"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value("文本"), "文本"},
      {Value(), ""},
      {Value(List{Value("a"), Value(1)}), R"(["a",1])"},
      {Value(Map{{"k", Value("<v>")}}), R"({"k":"<v>"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToText(c.in), c.want) << ToDisplayString(c.in);
}

TEST(ConvertTest, ToStrings) {
  using S = std::vector<std::string>;
  // A list gives each element's text, a scalar gives one entry, and the empty Value or an empty
  // list give none.
  EXPECT_EQ(ToStrings(Value(List{Value("a/b"), Value(int64_t{2}), Value(true)})),
            (S{"a/b", "2", "true"}));
  EXPECT_EQ(ToStrings(Value("only/one")), (S{"only/one"}));
  EXPECT_EQ(ToStrings(Value(int64_t{7})), (S{"7"}));
  EXPECT_EQ(ToStrings(Value()), S{});
  EXPECT_EQ(ToStrings(Value(List{})), S{});
}

TEST(ConvertTest, LookupWalksTablesAndListIndexes) {
  // The tree mixes tables, lists of scalars, a list of tables and a table key that looks like an
  // index.
  const Value tree(Map{
      {"setting", Value(Map{{"httpPort", Value(int64_t{8080})}})},
      {"yuque", Value(Map{{"books", Value(List{Value("u/a"), Value("u/b")})}})},
      {"rows", Value(List{Value(Map{{"slug", Value("s0")}}), Value(Map{{"slug", Value("s1")}})})},
      {"0", Value("zero-key")},
  });
  struct Case {
    std::string key;
    const char* want;  // nullptr: misses
  };
  // Parts split on dots. Table parts are case-exact names, even when numeric, while list parts
  // must be in-range indexes, so 2, -1 and x miss. A part past a scalar, an empty trailing part
  // and an absent key also miss.
  const std::vector<Case> cases = {
      {"setting.httpPort", "8080"},
      {"setting.httpport", nullptr},  // case matters
      {"Setting.httpPort", nullptr},
      {"yuque.books.1", "u/b"},
      {"yuque.books.2", nullptr},
      {"yuque.books.-1", nullptr},
      {"yuque.books.x", nullptr},
      {"rows.1.slug", "s1"},
      {"0", "zero-key"},  // a numeric part on a table is a name
      {"setting.httpPort.more", nullptr},
      {"setting.", nullptr},
      {"missing", nullptr},
  };
  for (const auto& c : cases) {
    const Value* found = Lookup(tree, c.key);
    if (c.want == nullptr) {
      EXPECT_EQ(found, nullptr) << c.key;
    } else {
      ASSERT_NE(found, nullptr) << c.key;
      EXPECT_EQ(ToText(*found), c.want) << c.key;
    }
  }
  // A key of only a dot yields the root itself, compared by address.
  EXPECT_EQ(Lookup(tree, "."), &tree);
}

}  // namespace
}  // namespace vantry::config
