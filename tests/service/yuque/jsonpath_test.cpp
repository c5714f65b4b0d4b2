/*
 * Checks the dotted-path readers against one decoded JSON answer. Each path step picks an object
 * key or an array index. PathInt, PathString, PathCount and PathTime each turn what the path finds
 * into one kind of value, and give a neutral result when it finds nothing. Each test walks a table
 * of path and expected value.
 */
#include "utility/jsonpath.h"

#include <gtest/gtest.h>

#include "framework/value/json.h"

namespace vantry::utility {
namespace {

// Decoded once into a function-local static, so every test reads the same tree.
const Value& Answer() {
  static const Value root = *json::Decode(R"({"data": {
    "id": 123, "big": 9007199254740993, "float": 12.9, "negative": -3.7, "huge": 1e300,
    "digits": "456", "decimal": "7.9", "signed": "-12", "plus": "+5", "word": "abc",
    "mixed": "12abc", "yes": true, "no": false, "nothing": null, "empty": "",
    "list": [{"slug": "a"}, {"slug": "b"}], "object": {"k": 1, "t": "x<y"},
    "zh": "语雀", "created_at": "2019-12-10T07:22:26.000Z"}})");
  return root;
}

// Numbers are cut toward zero (12.9 to 12, -3.7 to -3). Texts count only as whole decimals ("+5"
// to 5, "12abc" to 0). true gives 1, and a value too large for int64_t gives 0.
TEST(JsonPath, IntegersAreTruncatedNumbersOrDecimalTexts) {
  const std::pair<const char*, int64_t> cases[] = {
      {"data.id", 123},      {"data.big", 9007199254740993},  // integers stay exact beyond 2^53
      {"data.float", 12},    {"data.negative", -3},
      {"data.huge", 0},      {"data.digits", 456},
      {"data.decimal", 7},   {"data.signed", -12},
      {"data.plus", 5},      {"data.word", 0},
      {"data.mixed", 0},     {"data.yes", 1},
      {"data.no", 0},        {"data.nothing", 0},
      {"data.empty", 0},     {"data.missing", 0},
      {"data.id.deeper", 0}, {"data.list", 0},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(PathInt(Answer(), path), want);
  }
}

// A number index picks an array element ("data.list.1" is the second). An index past the end or a
// negative one gives "". An object comes back as compact JSON, with "<" left as it is.
TEST(JsonPath, TextsOfEveryKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"data.id", "123"},        {"data.float", "12.9"},
      {"data.word", "abc"},      {"data.zh", "语雀"},
      {"data.yes", "true"},      {"data.nothing", ""},
      {"data.missing", ""},      {"missing.deeper.still", ""},
      {"data.list.1.slug", "b"}, {"data.list.2.slug", ""},
      {"data.list.-1.slug", ""}, {"data.object", R"({"k":1,"t":"x<y"})"},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(PathString(Answer(), path), want);
  }
}

// An array counts its elements and an object or scalar counts as 1, while null and a missing key
// count 0.
TEST(JsonPath, CountsAndTimes) {
  EXPECT_EQ(PathCount(Answer(), "data.list"), 2u);
  EXPECT_EQ(PathCount(Answer(), "data.object"), 1u);
  EXPECT_EQ(PathCount(Answer(), "data.word"), 1u);
  EXPECT_EQ(PathCount(Answer(), "data.nothing"), 0u);
  EXPECT_EQ(PathCount(Answer(), "data.missing"), 0u);

  // Only an ISO timestamp text is valid, and a word or a number is not.
  EXPECT_TRUE(PathTime(Answer(), "data.created_at").valid);
  EXPECT_FALSE(PathTime(Answer(), "data.word").valid);
  EXPECT_FALSE(PathTime(Answer(), "data.id").valid);
  EXPECT_FALSE(PathTime(Answer(), "data.missing").valid);
}

}  // namespace
}  // namespace vantry::utility
