/*
 * Checks that Api::AppSecret reads only a direct entry of the api.appkey table from a config
 * written into a fresh directory. A string or number gives its text. Empty, missing, nested,
 * dotted or differently cased keys, and an empty appkey, all give "".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api/api.h"
#include "framework/config/config.h"

namespace vantry::api {
namespace {

TEST(AppSecretTest, OnlyASingleEntryOfTheAppkeyTable) {
  auto dir =
      std::filesystem::temp_directory_path() /
      ("vantry-appsecret-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "config.toml") << R"([api.appkey]
app1 = "secret123"
numeric = 12345
empty = ""
[api.appkey.nested]
inner = "deep"
)";
  config::Store::Instance().SetSearchDirs({dir.string()});
  config::Store::Instance().Reload();

  struct Case {
    std::string appkey;
    std::string want;
  } cases[] = {
      {"app1", "secret123"}, {"numeric", "12345"}, {"empty", ""}, {"missing", ""}, {"", ""},
      {"nested", ""},        {"nested.inner", ""}, {"App1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Api::AppSecret(c.appkey), c.want) << c.appkey;

  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantry::api
