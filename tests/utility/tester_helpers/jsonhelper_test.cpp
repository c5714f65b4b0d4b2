/*
 * Checks that JsonHelper::Decode turns every JSON number, integral or not, into a float and keeps
 * strings and nesting. It also checks that "null" decodes to a null value, while empty, malformed
 * or non-object top-level text falls back to an empty map rather than failing.
 */
#include "utility/jsonhelper.h"

#include <gtest/gtest.h>

namespace vantry::utility {
namespace {

TEST(JsonHelperDecodeTest, AnObjectWithFloatNumbersOrNothing) {
  Value decoded = JsonHelper::Decode(R"({"code":200,"data":{"list":[1,2.5]},"message":"成功"})");
  ASSERT_TRUE(decoded.IsMap());
  EXPECT_TRUE(decoded.Find("code")->IsFloat());
  EXPECT_EQ(decoded.Find("code")->AsFloat(), 200.0);
  const List& list = decoded.Find("data")->Find("list")->AsList();
  EXPECT_TRUE(list[0].IsFloat());
  EXPECT_EQ(list[1].AsFloat(), 2.5);
  EXPECT_EQ(*decoded.Find("message"), Value("成功"));

  EXPECT_TRUE(JsonHelper::Decode("null").IsNull());
  for (std::string text : {"", "not json", "[1,2]", "42", "\"text\"", "{\"a\":1"}) {
    Value v = JsonHelper::Decode(text);
    ASSERT_TRUE(v.IsMap()) << text;
    EXPECT_TRUE(v.AsMap().empty()) << text;
  }
}

}  // namespace
}  // namespace vantry::utility
