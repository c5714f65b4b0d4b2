/*
 * Pins how text becomes numbers and bools when request parameters fill a record. It also pins how
 * FillRecord finds the field for a parameter name: tags come first, then the field name compared
 * loosely.
 */
#include "api/base/paramfill.h"

#include <gtest/gtest.h>

#include <climits>

namespace vantry::api::base {
namespace {

// A leading 0 reads octal ("010" is 8), yet "08" still gives 8. 0x or 0X reads hex, but not after
// a sign. Decimals and exponents are accepted and truncated toward zero. Leading spaces or
// trailing letters give 0. Overflow saturates at INT64_MAX or INT64_MIN.
TEST(ParseIntParamTest, ReadsIntegersAsAWebFormSendsThem) {
  struct Case {
    std::string text;
    int64_t want;
  } cases[] = {
      {"010", 8},
      {"0x10", 16},
      {"0X1f", 31},
      {"08", 8},
      {"2.9", 2},
      {"-2.9", -2},
      {"-3", -3},
      {"+7", 7},
      {"12", 12},
      {"0", 0},
      {"1e3", 1000},
      {"abc", 0},
      {"", 0},
      {"0x", 0},
      {"0xzz", 0},
      {" 12", 0},
      {"12abc", 0},
      {"-0x10", 0},
      {"007", 7},
      {".5", 0},
      {"99999999999999999999", INT64_MAX},
      {"-99999999999999999999", INT64_MIN},
      {"0xffffffffffffffffff", INT64_MAX},
      {"1e400", INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIntParam(c.text), c.want) << c.text;
}

TEST(ParseBoolTest, FalseOnlyForTheFalseWords) {
  // The false texts are the empty text and these words in any case; everything else, even "y", is
  // true.
  for (std::string text : {"", "0", "no", "off", "false", "FALSE", "Off", "No"})
    EXPECT_FALSE(ParseBool(text)) << text;
  for (std::string text : {"1", "true", "TRUE", "yes", "On", "y", "anything"})
    EXPECT_TRUE(ParseBool(text)) << text;
}

struct Listing {
  int PageIndex = 0;
  int64_t PageSize = 0;
  std::string KeyWord;
  bool Draft = false;
  double Ratio = 0;

  // KeyWord's tags are written p, params, param, yet param is tried first, then params, then p, as
  // the "q" case shows.
  static const RecordType& Type() {
    static const RecordType type =
        RecordBuilder<Listing>("Listing")
            .Field("PageIndex", &Listing::PageIndex, R"(params:"pageindex")")
            .Field("PageSize", &Listing::PageSize)
            .Field("KeyWord", &Listing::KeyWord, R"(p:"kw" params:"keyword" param:"q")")
            .Field("Draft", &Listing::Draft, R"(params:"draft")")
            .Field("Ratio", &Listing::Ratio, R"(params:"ratio")")
            .Build();
    return type;
  }
};

// Loose matching ignores case and the separators '_', '-' and '.'. An untagged field converts by
// the same integer rule, and an int field saturates at its own INT_MAX.
TEST(FillRecordTest, MatchesTagsFirstThenLooseFieldNames) {
  struct Case {
    std::string name;
    ParamMap params;
    Listing want;
  } cases[] = {
      {"tag", {{"pageindex", "3"}}, {3, 0, "", false, 0}},
      {"field name, other case", {{"PageIndex", "4"}}, {4, 0, "", false, 0}},
      {"field name with separators",
       {{"page_index", "5"}, {"Page-Size", "6"}},
       {5, 6, "", false, 0}},
      {"tag wins over a loose name",
       {{"page.index", "9"}, {"pageindex", "1"}},
       {1, 0, "", false, 0}},
      {"param tag before params and p",
       {{"q", "a"}, {"keyword", "b"}, {"kw", "c"}},
       {0, 0, "a", false, 0}},
      {"untagged field converts too", {{"pagesize", "0x10"}}, {0, 16, "", false, 0}},
      {"int field saturates", {{"pageindex", "99999999999"}}, {INT_MAX, 0, "", false, 0}},
      {"bool and float", {{"draft", "on"}, {"ratio", "2.5"}}, {0, 0, "", true, 2.5}},
      {"unknown names are ignored", {{"sign", "x"}, {"t", "1"}}, {0, 0, "", false, 0}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh record, so it starts from Listing's zero values.
    AnyRecord record = AnyRecord::Make<Listing>();
    FillRecord(record, c.params);
    const Listing* got = record.As<Listing>();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->PageIndex, c.want.PageIndex) << c.name;
    EXPECT_EQ(got->PageSize, c.want.PageSize) << c.name;
    EXPECT_EQ(got->KeyWord, c.want.KeyWord) << c.name;
    EXPECT_EQ(got->Draft, c.want.Draft) << c.name;
    EXPECT_EQ(got->Ratio, c.want.Ratio) << c.name;
  }
}

}  // namespace
}  // namespace vantry::api::base
