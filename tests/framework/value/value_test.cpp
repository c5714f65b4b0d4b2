/*
 * Checks the dynamic Value type, Time, reflected records and JSON. Display strings follow the
 * template language's forms (nil as <nil>, lists in brackets, maps with sorted keys); empty and
 * zero values are false, and numbers compare equal across int and float. Time.Format is checked
 * letter by letter under a fixed TZ. Sample registers its fields and tags through RecordBuilder,
 * so RecordValue, json::Encode and RecordToLine can walk it, and json::Decode is checked for
 * paths, errors, indenting and its nesting limit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/value/json.h"
#include "framework/value/record.h"

namespace vantry {
namespace {

// A tag string holds key:"value" pairs: json renames the field in JSON output, and other keys such
// as des are read through tags.Value.
struct Sample {
  int64_t Id = 0;
  std::string Name;
  Time When;
  std::vector<std::string> Tags;
  static const RecordType& Type() {
    // The function-local static builds the type once, on first call; the order of Field calls is
    // the index order of fields().
    static const RecordType t = RecordBuilder<Sample>("Sample")
                                    .Field("Id", &Sample::Id, R"(json:"id" des:"编号")")
                                    .Field("Name", &Sample::Name, R"(json:"name")")
                                    .Field("When", &Sample::When, R"(json:"when")")
                                    .Field("Tags", &Sample::Tags)
                                    .Build();
    return t;
  }
};

// Floats print in shortest form, switching to an exponent for 1e21 and 1.5e-7 but not for
// 123456789. Map keys print sorted whatever the insertion order, and a zero Time prints as
// nothing.
TEST(ValueTest, DisplayFormsMatchTheTemplateLanguage) {
  struct Case {
    Value v;
    std::string want;
  } cases[] = {
      {Value(), "<nil>"},
      {Value(true), "true"},
      {Value(42), "42"},
      {Value(0.1), "0.1"},
      {Value(1e21), "1e+21"},
      {Value(123456789.0), "123456789"},
      {Value(1.5e-7), "1.5e-07"},
      {Value("x"), "x"},
      {Value(List{Value(1), Value("a")}), "[1 a]"},
      {Value(Map{{"b", Value(2)}, {"a", Value(1)}}), "map[a:1 b:2]"},
      {Value(Time{}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToDisplayString(c.v), c.want);
}

// A zero Time is false, like an empty list or string; 2 equals 2.0, but the string "2" never
// equals the number.
TEST(ValueTest, TruthAndNumericEquality) {
  EXPECT_FALSE(Value(List{}).Truthy());
  EXPECT_FALSE(Value("").Truthy());
  EXPECT_FALSE(Value(Time{}).Truthy());
  EXPECT_TRUE(Value(Time::Now()).Truthy());
  EXPECT_TRUE(Value(2) == Value(2.0));
  EXPECT_FALSE(Value("2") == Value(2));
}

// The expected strings depend on the zone, so TZ is set here and unset at the end; tzset makes the
// C library read it again.
TEST(TimeTest, DateLetters) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  Time t = Time::FromUnix(1577836800);  // 2020-01-01 00:00:00 UTC
  EXPECT_EQ(t.Format("Y-m-d H:i:s"), "2020-01-01 08:00:00");
  EXPECT_EQ(t.Format("D, l N w z t"), "Wed, Wednesday 3 3 0 31");
  EXPECT_EQ(t.Format("jS F M n y"), "1st January Jan 1 20");
  EXPECT_EQ(t.Format("O P T"), "+0800 +08:00 CST");
  EXPECT_EQ(t.Format("c"), "2020-01-01T08:00:00+08:00");
  EXPECT_EQ(t.Format("r"), "Wed, 01 Jan 20 08:00 CST");
  EXPECT_EQ(t.Format("g G h H a A"), "8 8 08 08 am AM");
  EXPECT_EQ(t.Format("\\Y U W"), "Y 1577836800 1");
  EXPECT_EQ(Time::FromLocal(2021, 1, 21).Format("jS"), "21th");
  // The zero Time is year 1, padded to four digits.
  EXPECT_EQ(Time::Zero().Format("Y"), "0001");
  // W follows ISO week numbering, so a day early in January can belong to the last week of the
  // year before.
  EXPECT_EQ(Time::FromLocal(2021, 1, 3).Format("W"), "53");
  Time parsed = Time::ParseLocal("2019-12-10 07:22:26");
  EXPECT_EQ(parsed.ToString(), "2019-12-10 07:22:26");
  // Unparseable text gives a Time whose valid flag is false rather than an exception.
  EXPECT_FALSE(Time::ParseLocal("not a time").valid);
  unsetenv("TZ");
  tzset();
}

TEST(RecordTest, FieldsTagsAndJson) {
  Sample s;
  s.Id = 7;
  s.Name = "<b>&中文";
  s.Tags = {"a"};
  Value v = RecordValue(s);
  const auto& type = Sample::Type();
  EXPECT_EQ(type.fields()[0].type_name, "int64");
  EXPECT_EQ(type.fields()[2].type_name, "datetime");
  EXPECT_EQ(type.fields()[3].type_name, "[]string");
  EXPECT_EQ(type.FindField("Id")->tags.Value("des"), "编号");
  EXPECT_EQ(json::Encode(v),
            R"({"Tags":["a"],"id":7,"name":"\u003cb\u003e\u0026中文","when":null})");
  EXPECT_EQ(json::Encode(Value("\xff\xe2\x80\xa8")), R"("\ufffd\u2028")");
  // RecordToLine prints fields in declaration order inside &{…}, separated by blanks. The zero
  // time prints as nothing, which leaves two blanks, and the list prints in brackets.
  EXPECT_EQ(RecordToLine(v.AsRecord()), "&{7 <b>&中文  [a]}");
}

// Path splits on dots and treats each part as a map key or a list index.
TEST(JsonTest, DecodeAndPath) {
  auto v = json::Decode(R"({"data":[{"slug":"a"},{"slug":"b","n":1.5,"big":9007199254740993}]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::Path(*v, "data.1.slug")->AsString(), "b");
  // The number is above 2^53, so this shows that integers are kept exact instead of going through
  // a double.
  EXPECT_EQ(json::Path(*v, "data.1.big")->AsInt(), 9007199254740993LL);
  // An index past the end, or a non-numeric part on a list, gives nullptr rather than an error.
  EXPECT_EQ(json::Path(*v, "data.2.slug"), nullptr);
  EXPECT_EQ(json::Path(*v, "data.x"), nullptr);
  std::string err;
  EXPECT_FALSE(json::Decode("{oops", &err));
  EXPECT_FALSE(err.empty());
  // Indented output also sorts keys and puts each list element on its own line.
  EXPECT_EQ(json::Encode(*json::Decode(R"({"b":1,"a":[true,null]})"), {.indent = 2}),
            "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}");
}

// A webhook body of nothing but brackets used to overflow the stack.
TEST(JsonTest, DeepNestingIsRefusedNotFollowed) {
  auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string err;
  // Exactly 1000 levels decode; 1001 are refused with a message naming the limit, and 200000
  // levels, bare or under an object key, are refused rather than descended into.
  EXPECT_TRUE(json::Decode(arrays(1000)));
  EXPECT_FALSE(json::Decode(arrays(1001), &err));
  EXPECT_THAT(err, ::testing::HasSubstr("nest deeper than 1000"));
  EXPECT_FALSE(json::Decode(arrays(200'000)));
  EXPECT_FALSE(json::Decode("{\"a\":" + arrays(200'000) + "}"));
  // Brackets inside strings are text, escaped quotes included.
  const std::string text = "\\\"" + std::string(5000, '[');
  const auto v = json::Decode("[\"" + text + "\"]");
  ASSERT_TRUE(v);
  // The escaped quote decodes to a plain quote, and the 5000 brackets after it never counted
  // toward the depth limit.
  EXPECT_EQ(v->AsList().at(0).AsString(), "\"" + std::string(5000, '['));
}

}  // namespace
}  // namespace vantry
