/*
 * Checks how BaseApi reads the field tags of a record. This covers request rows built from params,
 * gvalid, sign, des and demo tags; response rows named by json tags; the choice of signed
 * parameters; and the defaults and result helpers of a fresh action. Signed spells its sign tag in
 * several cases and forms to pin which texts count as true.
 */
#include <gtest/gtest.h>

#include "api/base/baseapi.h"

namespace vantry::api::base {
namespace {

struct Signed {
  std::string Slug;
  int PageIndex = 0;
  // There is one field per sign spelling. J has no sign tag, and K has an empty params tag.
  std::string A, B, C, D, E, F, G, H, I, J, K;

  static const RecordType& Type() {
    static const RecordType type =
        RecordBuilder<Signed>("Signed")
            .Field("Slug", &Signed::Slug, R"(params:"slug" gvalid:"slug@required" des:"文档路径")")
            .Field("PageIndex", &Signed::PageIndex, R"(gvalid:"required|min:1" demo:"1")")
            .Field("A", &Signed::A, R"(params:"a" sign:"true" gvalid:"x@required@more")")
            .Field("B", &Signed::B, R"(params:"b" sign:"1")")
            .Field("C", &Signed::C, R"(params:"c" sign:"YES")")
            .Field("D", &Signed::D, R"(params:"d" sign:"On")")
            .Field("E", &Signed::E, R"(params:"e" sign:"FALSE")")
            .Field("F", &Signed::F, R"(params:"f" sign:"0")")
            .Field("G", &Signed::G, R"(params:"g" sign:"no")")
            .Field("H", &Signed::H, R"(params:"h" sign:"Off")")
            .Field("I", &Signed::I, R"(params:"i" sign:"")")
            .Field("J", &Signed::J, R"(params:"j")")
            .Field("K", &Signed::K, R"(params:"" sign:"true")")
            .Build();
    return type;
  }
};

struct Item {
  int64_t DocId = 0;
  vantry::Time CreatedAt;
  std::string Plain;
  static const RecordType& Type() {
    static const RecordType type =
        RecordBuilder<Item>("Item")
            .Field("DocId", &Item::DocId, R"(json:"doc_id" des:"文档ID")")
            .Field("CreatedAt", &Item::CreatedAt, R"(json:"created_at")")
            .Field("Plain", &Item::Plain)
            .Build();
    return type;
  }
};

TEST(RequestReflectInfoTest, RowsFollowTheTagsInDeclarationOrder) {
  BaseApi action;
  std::vector<RequestParam> rows = action.GetRequestReflectInfo(AnyRecord::Make<Signed>());
  // Every field gives a row, tagged or not: the two named fields plus A through K make 13.
  ASSERT_EQ(rows.size(), 13u);

  const RequestParam& slug = rows[0];
  EXPECT_EQ(slug.Name, "slug");
  EXPECT_EQ(slug.Verify, "required");
  EXPECT_FALSE(slug.Sign);
  EXPECT_EQ(slug.Datatype, "string");
  EXPECT_EQ(slug.Description, "文档路径");
  // Without a demo tag, the demo is empty text. PageIndex shows that a given demo also stays text
  // rather than a number.
  EXPECT_EQ(slug.Demo, Value(""));

  const RequestParam& page = rows[1];
  EXPECT_EQ(page.Name, "PageIndex");  // no params tag: the field's own name
  // Without "@", the whole gvalid text becomes the verify rule.
  EXPECT_EQ(page.Verify, "required|min:1");
  EXPECT_EQ(page.Datatype, "int");
  EXPECT_EQ(page.Demo, Value("1"));

  EXPECT_EQ(rows[2].Verify, "required");  // between the first and a second "@"
  EXPECT_EQ(rows[12].Name, "K");          // an empty params tag counts as none

  std::string signed_names;
  for (const auto& row : rows)
    if (row.Sign) signed_names += row.Name + " ";
  // Sign is on for "true", "1", "YES" and "On" in any case. It is off for "FALSE", "0", "no",
  // "Off", an empty tag or no tag. K is signed and listed by its field name.
  EXPECT_EQ(signed_names, "a b c d K ");
}

TEST(ResponseReflectInfoTest, NamesByJsonTagWithPrefix) {
  BaseApi action;
  auto rows = action.GetResponseReflectInfo("list/", AnyRecord::Make<Item>());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Name, "list/doc_id");
  EXPECT_EQ(rows[0].Datatype, "int64");
  EXPECT_EQ(rows[0].Description, "文档ID");
  EXPECT_EQ(rows[1].Name, "list/created_at");
  // A Time field reports "datetime", and an int64_t field reports "int64".
  EXPECT_EQ(rows[1].Datatype, "datetime");
  // With no json tag, the field name is used, still after the prefix.
  EXPECT_EQ(rows[2].Name, "list/Plain");

  EXPECT_EQ(action.GetResponseReflectInfo("", AnyRecord::Make<Item>())[0].Name, "doc_id");
}

TEST(CleanSignParamTest, KeepsOnlyDeclaredSignedParameters) {
  BaseApi action;
  ParamMap request{{"a", "1"},    {"b", "2"}, {"e", "3"},      {"j", "4"},     {"slug", "s"},
                   {"sign", "x"}, {"t", "9"}, {"appkey", "k"}, {"token", "z"}, {"version", "v1"}};
  // Only a and b survive. e's sign is false, j and slug carry no sign, and K is signed but the
  // request has no "K". The envelope names sign, t, appkey, token and version are dropped too.
  ParamMap want{{"a", "1"}, {"b", "2"}};
  EXPECT_EQ(action.CleanSignParam(AnyRecord::Make<Signed>(), request), want);
  // A record with no signed field, or an empty record, selects nothing.
  EXPECT_TRUE(action.CleanSignParam(AnyRecord::Make<Item>(), request).empty());
  EXPECT_TRUE(action.CleanSignParam(AnyRecord(), request).empty());
}

TEST(BaseApiTest, NewSetsTheDefaultsAndHandleAnswersSuccess) {
  BaseApi action;
  action.New();
  EXPECT_EQ(action.GetApiDescription(), "无");
  EXPECT_FALSE(action.GetAuth());
  EXPECT_FALSE(action.GetSign());
  EXPECT_EQ(action.GetVerbs(), "get,post");
  ASSERT_TRUE(action.Fileds.has_value());
  // New sets Fileds to an empty collection rather than leaving it absent.
  EXPECT_TRUE(action.Fileds->empty());

  // The base Handle takes an empty record and a null argument and still answers success with null
  // data.
  Result result = action.Handle(AnyRecord(), nullptr);
  EXPECT_EQ(result.code, 200);
  EXPECT_EQ(result.message, "success");
  EXPECT_TRUE(result.data.IsNull());

  struct Triple {
    Result got;
    int code;
    std::string message;
  } triples[] = {{BaseApi::UnknowFail(), 500, "unkonwn"},
                 {BaseApi::NotFound(), 404, "数据不存在"},
                 {BaseApi::FailCode(418, "teapot"), 418, "teapot"}};
  for (const auto& t : triples) {
    EXPECT_EQ(t.got.code, t.code);
    EXPECT_EQ(t.got.message, t.message);
    EXPECT_TRUE(t.got.data.IsNull());
  }
}

// An action that forgot ClonableApi must not be copied as a bare BaseApi.
class Forgetful : public BaseApi {};

TEST(BaseApiTest, CloneCopiesTheWholeActionOrRefuses) {
  BaseApi plain;
  plain.New();
  plain.ApiDescription = "plain";
  auto copy = plain.Clone();
  EXPECT_EQ(copy->GetApiDescription(), "plain");
  // Clone copies the action's fields, here the description. On a class that derives only BaseApi,
  // it throws std::logic_error instead.
  EXPECT_THROW(Forgetful().Clone(), std::logic_error);
}

TEST(UserTest, NoUserStoreFindsNobody) {
  User user;
  EXPECT_FALSE(user.GetByToken("any").has_value());
  EXPECT_FALSE(user.GetById(1).has_value());
  EXPECT_FALSE(user.ValidatePassword("secret"));
  // Without a user store, every lookup finds nothing and the password check fails, yet CheckId
  // accepts 1 and GetId answers 0.
  EXPECT_TRUE(user.CheckId(1));
  EXPECT_EQ(user.GetId(), 0);
}

}  // namespace
}  // namespace vantry::api::base
