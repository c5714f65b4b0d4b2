/*
 * Checks that MapHelper::MapStrJoin writes pairs as key=value sorted by key and joined by the
 * separator. Spaces, '&', '=' and non-ASCII text pass through unescaped, and an empty map gives an
 * empty string.
 */
#include "utility/maphelper.h"

#include <gtest/gtest.h>

namespace vantry::utility {
namespace {

TEST(MapStrJoinTest, PairsJoinedWithoutEscaping) {
  EXPECT_EQ(MapHelper::MapStrJoin({}, "&"), "");
  EXPECT_EQ(MapHelper::MapStrJoin({{"pageindex", "1"}}, "&"), "pageindex=1");
  EXPECT_EQ(MapHelper::MapStrJoin({{"pagesize", "10"}, {"pageindex", "1"}}, "&"),
            "pageindex=1&pagesize=10");
  EXPECT_EQ(MapHelper::MapStrJoin({{"q", "a b&c=d"}, {"名", "值"}, {"e", ""}}, "&"),
            "e=&q=a b&c=d&名=值");
}

}  // namespace
}  // namespace vantry::utility
