/*
 * Tests ValidateRecord against gvalid tags, and the error strings built from its result. In the
 * tag, a name comes before "@", rules are joined by "|", and own messages after "#" match the
 * rules by position.
 */
#include "api/base/validation.h"

#include <gtest/gtest.h>

#include "api/api.h"

namespace vantry::api::base {
namespace {

struct Form {
  std::string Slug;
  int PageIndex = 0;
  std::string Title;
  std::string Code;
  int Age = 0;
  std::string Mode;

  // Spaces around rules, "#" and messages are trimmed. With no "@", the field name Title becomes
  // the reported name.
  static const RecordType& Type() {
    static const RecordType type =
        RecordBuilder<Form>("Form")
            .Field("Slug", &Form::Slug, R"(params:"slug" gvalid:"slug@required")")
            .Field("PageIndex", &Form::PageIndex, R"(gvalid:"pageindex@required")")
            .Field("Title", &Form::Title,
                   R"(gvalid:" required | length:2,4 # 请填写标题 | 标题长度不对 ")")
            .Field("Code", &Form::Code, R"(gvalid:"code@integer|max-length:3")")
            .Field("Age", &Form::Age, R"(gvalid:"age@between:18,60")")
            .Field("Mode", &Form::Mode, R"(gvalid:"mode@in:a,b")")
            .Build();
    return type;
  }
};

// A valid form, changed by `edit`.
template <class Edit>
AnyRecord Valid(Edit edit) {
  // Every field here passes, so each case's edit decides alone which rules fail.
  Form form{"hello", 0, "标题", "12", 30, "a"};
  edit(form);
  return AnyRecord::Make<Form>(form);
}

TEST(ValidateRecordTest, ReportsEachFailingRuleUnderItsName) {
  using E = ValidationError;
  struct Case {
    std::string name;
    AnyRecord record;
    std::optional<E> want;
  } cases[] = {
      {"valid; an int field always passes required", Valid([](Form&) {}), std::nullopt},
      {"slug absent", Valid([](Form& f) { f.Slug = ""; }),
       E{{"slug", {{"required", "字段不能为空"}}}}},
      {"slug blanks", Valid([](Form& f) { f.Slug = " \t "; }),
       E{{"slug", {{"required", "字段不能为空"}}}}},
      {"own messages, name defaults to the field", Valid([](Form& f) { f.Title = ""; }),
       E{{"Title", {{"required", "请填写标题"}}}}},
      {"length counts characters", Valid([](Form& f) { f.Title = "标题标题标"; }),
       E{{"Title", {{"length", "标题长度不对"}}}}},
      {"two rules of one name", Valid([](Form& f) { f.Code = "1234x"; }),
       E{{"code", {{"integer", "必须是整数"}, {"max-length", "长度不能大于3"}}}}},
      {"empty values pass other rules", Valid([](Form& f) { f.Code = ""; }), std::nullopt},
      {"between", Valid([](Form& f) { f.Age = 61; }),
       E{{"age", {{"between", "必须在18到60之间"}}}}},
      {"in", Valid([](Form& f) { f.Mode = "c"; }), E{{"mode", {{"in", "取值不在允许范围内"}}}}},
  };
  // Required fails on blank-only text, while an int field at 0 passes. Length counts characters,
  // not bytes. Every failing rule of one name is reported together. An empty value skips every
  // rule but required.
  for (const auto& c : cases) EXPECT_EQ(ValidateRecord(c.record), c.want) << c.name;
}

struct Mistyped {
  std::string Name = "x";
  static const RecordType& Type() {
    static const RecordType type = RecordBuilder<Mistyped>("Mistyped")
                                       .Field("Name", &Mistyped::Name, R"(gvalid:"name@requird")")
                                       .Build();
    return type;
  }
};

TEST(ValidateRecordTest, AnUnknownRuleFailsSoTheTypoShows) {
  // A misspelled rule is reported as a failure under its own text, not ignored.
  EXPECT_EQ(ValidateRecord(AnyRecord::Make<Mistyped>()),
            (ValidationError{{"name", {{"requird", "未知的校验规则"}}}}));
}

TEST(GetErrStringTest, JoinsNamesAndRules) {
  EXPECT_EQ(Api::GetErrString({{"slug", {{"required", "字段不能为空"}}}}),
            "slug-{required:字段不能为空;}");
  // Within a name, rules are listed in sorted order, so integer comes before required. Names are
  // joined by ",", and an empty error gives "". JoinMessages keeps that order but joins only the
  // messages, with "; ".
  EXPECT_EQ(Api::GetErrString(
                {{"a", {{"required", "m1"}, {"integer", "m2"}}}, {"b", {{"required", "m3"}}}}),
            "a-{integer:m2;required:m1;},b-{required:m3;}");
  EXPECT_EQ(Api::GetErrString({}), "");
  EXPECT_EQ(
      JoinMessages({{"a", {{"required", "m1"}, {"integer", "m2"}}}, {"b", {{"required", "m3"}}}}),
      "m2; m1; m3");
}

}  // namespace
}  // namespace vantry::api::base
