/*
 * Tests the action registry: Init fills it from the system registrations, and the tests check
 * versions, modules, action lookup by key or by substring, per-action configs, and the record
 * values that templates read from actions and configs. Keys are "version.module.action" strings,
 * and lookups by version, module or action name are case-sensitive. One test builds its own
 * registry through InitWith to show that versions come from the keys and that a module may exist
 * without actions.
 */
#include "api/module.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/value/json.h"

namespace vantry::api {
namespace {

// Collects only the keys of any map into a set, so tests compare names regardless of order and
// value type.
std::set<std::string> Keys(const auto& map) {
  std::set<std::string> keys;
  for (const auto& [key, value] : map) keys.insert(key);
  return keys;
}

// The six actions that Init registers under version v1, module blog.
const std::set<std::string> kAllActions = {
    "v1.blog.categories",           "v1.blog.details",         "v1.blog.page", "v1.blog.postlist",
    "v1.blog.postlistbycategories", "v1.blog.postlistbysearch"};

class ModuleTest : public ::testing::Test {
 protected:
  // Each test gets a newly initialised registry, so no test sees another's state.
  void SetUp() override { registry.Init(); }
  Module registry;
};

TEST_F(ModuleTest, VersionsAndModules) {
  EXPECT_EQ(registry.GetVersions(), std::vector<std::string>{"v1"});
  EXPECT_EQ(registry.GetModules("v1"), (std::map<std::string, std::string>{{"blog", "博客"}}));
  EXPECT_TRUE(registry.GetModules("v2").empty());
  EXPECT_TRUE(registry.ExistVersion("v1"));
  EXPECT_FALSE(registry.ExistVersion("V1"));
  EXPECT_TRUE(registry.ExistModule("v1", "blog"));
  EXPECT_FALSE(registry.ExistModule("v1", "Blog"));
  EXPECT_EQ(registry.GetModuleName("v1", "blog"), "博客");
  EXPECT_EQ(registry.GetModuleName("v1", "other"), "");
  EXPECT_TRUE(registry.GetHideActions().empty());
}

TEST_F(ModuleTest, ActionsBySubstringAndByKey) {
  // GetActions matches by substring of the key, so "v1.blog" and "blog" both return all six
  // actions, while "blog.page" returns one.
  EXPECT_EQ(Keys(registry.GetActions("v1.blog")), kAllActions);
  EXPECT_EQ(Keys(registry.GetActions("blog")), kAllActions);
  EXPECT_EQ(Keys(registry.GetActions("blog.page")), std::set<std::string>{"v1.blog.page"});
  EXPECT_TRUE(registry.GetActions("v2").empty());

  EXPECT_TRUE(registry.ExistAction("v1", "blog", "details"));
  EXPECT_FALSE(registry.ExistAction("v1", "blog", "Details"));
  EXPECT_NE(registry.Getapi("v1.blog.details"), nullptr);
  EXPECT_EQ(registry.Getapi("v1.blog.nothing"), nullptr);
  // Getapi and GetAction return the same pointer for one key.
  EXPECT_EQ(registry.Getapi("v1.blog.details"), registry.GetAction("v1.blog.details"));
}

TEST_F(ModuleTest, ConfigsOfEveryAction) {
  std::map<std::string, std::string> descriptions{{"categories", "获取分类列表"},
                                                  {"details", "文档详情"},
                                                  {"page", "Page详情"},
                                                  {"postlist", "文档列表"},
                                                  {"postlistbycategories", "根据分类获取文档列表"},
                                                  {"postlistbysearch", "根据关键字搜索文档列表"}};
  auto configs = registry.GetActionConfigs("v1", "blog");
  ASSERT_EQ(Keys(configs), Keys(descriptions));
  for (const auto& [name, config] : configs) {
    EXPECT_EQ(config.ApiDescription, descriptions[name]) << name;
    EXPECT_EQ(config.Verbs, "get,post") << name;
    EXPECT_FALSE(config.Auth) << name;
    EXPECT_FALSE(config.Sign) << name;
    EXPECT_TRUE(config.SignExclude.empty()) << name;
  }
  EXPECT_TRUE(registry.GetActionConfigs("v2", "blog").empty());
  EXPECT_TRUE(registry.GetActionConfigs("v1", "other").empty());
}

// Versions come from the first part of each key; the module "v2.empty" has no action but still
// counts, so version v2 lists two modules.
TEST_F(ModuleTest, InitWithOtherRegistrations) {
  Module custom;
  auto make = [] { return std::make_shared<base::BaseApi>(); };
  custom.InitWith({{"v1.a.x", make}, {"v1.a.y", make}, {"v2.b.z", make}},
                  {{"v1.a", "甲"}, {"v2.b", "乙"}, {"v2.empty", "空"}});
  std::vector<std::string> versions = custom.GetVersions();
  EXPECT_EQ(std::set<std::string>(versions.begin(), versions.end()),
            (std::set<std::string>{"v1", "v2"}));
  EXPECT_EQ(Keys(custom.GetActionConfigs("v1", "a")), (std::set<std::string>{"x", "y"}));
  EXPECT_TRUE(custom.GetActionConfigs("v2", "empty").empty());  // a module without actions
  EXPECT_EQ(custom.GetModules("v2").size(), 2u);
  // Every registered object was told New.
  EXPECT_EQ(custom.GetActionConfigs("v2", "b").at("z").ApiDescription, "无");
}

TEST_F(ModuleTest, TemplateValuesOfActionsAndConfigs) {
  // ActionValue wraps the action as a record whose methods are found by name and called with the
  // object pointer and an empty argument list; call gives an empty Value when a method is missing,
  // after the failed expectation.
  Value action = base::ActionValue(registry.Getapi("v1.blog.postlist"));
  ASSERT_TRUE(action.IsRecord());
  const RecordType* type = action.AsRecord().type;
  auto call = [&](const char* method) {
    const MethodDesc* m = type->FindMethod(method);
    EXPECT_NE(m, nullptr) << method;
    return m ? m->call(action.AsRecord().object.get(), {}) : Value();
  };
  EXPECT_EQ(call("GetApiDescription"), Value("文档列表"));
  EXPECT_EQ(call("GetVerbs"), Value("get,post"));
  EXPECT_EQ(call("GetAuth"), Value(false));
  EXPECT_EQ(call("GetSign"), Value(false));
  EXPECT_TRUE(json::Decode(call("ReturnJson").AsString()).has_value());
  // The postlist action reports 18 response data entries.
  EXPECT_EQ(call("GetResponseData").AsList().size(), 18u);

  // ApiConfigsValue maps each action name to a record whose fields, such as Verbs, read from that
  // action's config.
  Value configs = ApiConfigsValue(registry.GetActionConfigs("v1", "blog"));
  const Value* details = configs.Find("details");
  ASSERT_NE(details, nullptr);
  const FieldDesc* verbs = details->AsRecord().type->FindField("Verbs");
  ASSERT_NE(verbs, nullptr);
  EXPECT_EQ(verbs->get(details->AsRecord().object.get()), Value("get,post"));
}

}  // namespace
}  // namespace vantry::api
