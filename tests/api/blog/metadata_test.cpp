// What the documentation site shows of each blog action: parameter rows,
// answer rows and the example answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "api/module.h"
#include "framework/log/log.h"

namespace vantry::api {
namespace {

// One expected documentation row per request parameter, compared field by field with the action's
// RequestParam. The demo text is wrapped in Value before comparing, so an empty demo must equal
// Value("").
struct ParamRow {
  std::string name, type, verify, demo, description;
};

// The 17 members of one post item, in the order the response rows list them. List answers prefix
// each member with "list/", details adds two body rows, and the example answers are compared
// against a sorted copy.
const std::vector<std::string> kItemMembers = {
    "doc_id",      "slug",           "title",      "book_id",    "book_namespace", "book_slug",
    "book_name",   "user_id",        "user_name",  "creator_id", "public",         "status",
    "likes_count", "comments_count", "created_at", "updated_at", "description"};

class BlogMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override { registry_.Init(); }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void. A lookup miss is reported with the action name.
  std::shared_ptr<base::Iapi> Action(const std::string& name) {
    auto action = registry_.Getapi("v1.blog." + name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  Module registry_;
};

TEST_F(BlogMetadataTest, RequestRows) {
  const ParamRow page_index{"pageindex", "int", "required", "1", "页码"};
  const ParamRow page_size{"pagesize", "int", "required", "10", "每页数量"};
  // Each action name maps to its rows in declared order. "categories" has none, so its parameter
  // list must be empty. std::map visits the actions alphabetically.
  std::map<std::string, std::vector<ParamRow>> want{
      {"categories", {}},
      {"details", {{"slug", "string", "required", "", "文档路径"}}},
      {"page", {{"slug", "string", "required", "", "Page名"}}},
      {"postlist", {page_index, page_size}},
      {"postlistbycategories",
       {{"keyword", "string", "", "", "分类名关键字"}, page_index, page_size}},
      {"postlistbysearch", {{"keyword", "string", "", "", "关键字"}, page_index, page_size}},
  };
  for (const auto& [name, rows] : want) {
    std::vector<base::RequestParam> got = Action(name)->GetRequestParam();
    // Sizes are checked first and fatally, so the indexing below stays inside both vectors.
    ASSERT_EQ(got.size(), rows.size()) << name;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(got[i].Name, rows[i].name) << name;
      EXPECT_EQ(got[i].Datatype, rows[i].type) << name;
      EXPECT_EQ(got[i].Verify, rows[i].verify) << name;
      EXPECT_EQ(got[i].Demo, Value(rows[i].demo)) << name;
      EXPECT_EQ(got[i].Description, rows[i].description) << name;
      // No blog parameter takes part in the signature, which the signature tool test also relies
      // on.
      EXPECT_FALSE(got[i].Sign) << name;
    }
  }
}

TEST_F(BlogMetadataTest, ResponseRows) {
  // Reduces rows to their names so a whole list can be compared in one expectation.
  auto names = [](const std::vector<base::ResponseData>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.Name);
    return out;
  };
  // "count" plus the 17 "list/..." rows gives the 18 rows asserted below.
  std::vector<std::string> list_rows{"count"};
  for (const auto& m : kItemMembers) list_rows.push_back("list/" + m);
  std::vector<std::string> details_rows = kItemMembers;
  // Position 9 puts the two body rows after "user_name" and before "creator_id".
  details_rows.insert(details_rows.begin() + 9, {"body_markdown", "body_html"});

  EXPECT_EQ(names(Action("categories")->GetResponseData()), std::vector<std::string>{"name"});
  EXPECT_EQ(names(Action("page")->GetResponseData()),
            (std::vector<std::string>{"title", "body_html"}));
  EXPECT_EQ(names(Action("details")->GetResponseData()), details_rows);
  for (std::string list : {"postlist", "postlistbycategories", "postlistbysearch"}) {
    std::vector<base::ResponseData> rows = Action(list)->GetResponseData();
    EXPECT_EQ(names(rows), list_rows) << list;
    // With "count" first, rows[1] is list/doc_id, rows[11] is list/public and rows[15] is
    // list/created_at.
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[0].Datatype, "int");
    EXPECT_EQ(rows[0].Description, "数据总数");
    EXPECT_EQ(rows[1].Datatype, "int64");
    EXPECT_EQ(rows[1].Description, "文档ID");
    EXPECT_EQ(rows[11].Description, "公开级别 [0 - 私密, 1 - 公开]");
    EXPECT_EQ(rows[15].Datatype, "datetime");
  }
}

// Members of a JSON object, in their written order.
std::vector<std::string> MemberNames(const nlohmann::ordered_json& object) {
  // ordered_json keeps members in insertion order, so this yields the order they appear in the
  // text.
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

TEST_F(BlogMetadataTest, ExampleAnswersArePrettySortedEnvelopes) {
  // Every action registered under "v1.blog", keyed by its name.
  for (const auto& [key, action] : registry_.GetActions("v1.blog")) {
    std::string text = action->ReturnJson();
    // allow_exceptions=false makes bad text come back as a discarded value instead of throwing.
    // Plain nlohmann::json keeps object members sorted, so its dump is a sorted reference.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << key;
    // Two blanks per level, members sorted at every level: re-printing changes nothing.
    EXPECT_EQ(parsed.dump(2), text) << key;
    EXPECT_EQ(parsed["code"], 200) << key;
    EXPECT_EQ(parsed["message"], "success") << key;
  }

  // Re-parses with ordered_json so member order of the written example survives, then takes only
  // "data".
  auto example = [&](const std::string& name) {
    return nlohmann::ordered_json::parse(Action(name)->ReturnJson())["data"];
  };
  auto categories = example("categories");
  ASSERT_TRUE(categories.is_array());
  ASSERT_EQ(categories.size(), 2u);
  for (const auto& c : categories) EXPECT_EQ(MemberNames(c), std::vector<std::string>{"name"});

  std::vector<std::string> details_members = kItemMembers;
  // The details example adds body_html, body_markdown and tags to the item members. Since the
  // envelope is sorted, the expected names are sorted too.
  details_members.insert(details_members.end(), {"body_html", "body_markdown", "tags"});
  std::sort(details_members.begin(), details_members.end());
  EXPECT_EQ(MemberNames(example("details")), details_members);
  EXPECT_EQ(example("details")["body_html"], "");
  EXPECT_EQ(example("details")["tags"], "");

  // The expected object lists body_html before title, the sorted order of the printed example.
  EXPECT_EQ(example("page"), (nlohmann::ordered_json{{"body_html", ""}, {"title", ""}}));

  std::vector<std::string> item_members = kItemMembers;
  std::sort(item_members.begin(), item_members.end());
  auto list = example("postlist");
  // The list example carries a count of 35 but only two sample items.
  EXPECT_EQ(list["count"], 35);
  ASSERT_EQ(list["list"].size(), 2u);
  for (const auto& item : list["list"]) {
    EXPECT_EQ(MemberNames(item), item_members);
    EXPECT_EQ(item["public"], 1);
    EXPECT_EQ(item["status"], 0);
    EXPECT_EQ(item["likes_count"], 0);
  }
  // Both other list actions must give exactly the postlist example.
  EXPECT_EQ(example("postlistbycategories"), list);
  EXPECT_EQ(example("postlistbysearch"), list);
}

}  // namespace
}  // namespace vantry::api
