/*
 * Runs the blog "page" action against real markdown files. SetUp builds a per-process scratch
 * directory with a pages folder, a config whose pagePath points there, and a file outside it, then
 * reloads the config store and initialises the registry. Call sends a slug query through
 * Api::Index and returns the body. The tests check that front-matter titles and rendered HTML come
 * back, that every slug naming a non-file or leaving the folder gets the same 404 envelope, and
 * that no pagePath means no pages. TearDown deletes the directory and reloads the config so later
 * tests do not inherit this pagePath.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../fixtures/api/api_request.h"
#include "api/api.h"
#include "framework/config/config.h"
#include "framework/log/log.h"
#include "framework/value/json.h"

namespace vantry::api {
namespace {

using vantry::testing::ApiCall;

namespace fs = std::filesystem;

// A page directory inside a scratch directory that also holds a file beside it.
class PageActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::Logger::Instance().SetStdout(false);
    // The process id keeps concurrent test runs apart; remove_all clears leftovers of an earlier
    // run.
    root_ = fs::temp_directory_path() / ("vantry-api-page-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // A directory whose name ends in .md, so slug "dir" maps to something that exists but is not a
    // file.
    fs::create_directories(root_ / "pages" / "dir.md");
    Write(root_ / "pages" / "about.md", "---\ntitle: 关于\n---\n# Hello\n\nSome *text*.\n");
    Write(root_ / "pages" / "plain.md", "Just text.\n");
    // Lies beside the pages folder, the target of the "../secret" style slugs.
    Write(root_ / "secret.md", "---\ntitle: Secret\n---\nhidden\n");
    Write(root_ / "config.toml", "[setting]\npagePath = \"" + (root_ / "pages").string() +
                                     "\"\nmetaDataFormat = \"yaml\"\n");
    config::Store::Instance().SetSearchDirs({root_.string()});
    config::Store::Instance().Reload();
    registry_.Init();
  }
  void TearDown() override {
    fs::remove_all(root_);
    config::Store::Instance().Reload();
    log::Logger::Instance().SetStdout(true);
  }

  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string Call(std::string query) {
    http::Request request = ApiCall("v1", "blog", "page", std::move(query));
    http::Response response;
    api_.Index(request, response);
    return response.Body();
  }

  fs::path root_;
  Module registry_;
  // Declared after registry_, so the registry exists before the Api is built from it.
  Api api_{registry_};
};

TEST_F(PageActionTest, AnswersTitleAndHtmlOfAPageFile) {
  std::optional<Value> answer = json::Decode(Call("slug=about"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*json::Path(*answer, "code"), Value(200));
  EXPECT_EQ(*json::Path(*answer, "data.title"), Value("关于"));
  const std::string& html = json::Path(*answer, "data.body_html")->AsString();
  EXPECT_NE(html.find("Hello</h1>"), std::string::npos) << html;
  EXPECT_NE(html.find("<em>text</em>"), std::string::npos) << html;
  // Front matter must be stripped before rendering.
  EXPECT_EQ(html.find("title:"), std::string::npos) << html;

  answer = json::Decode(Call("slug=plain"));
  ASSERT_TRUE(answer.has_value());
  // A file without front matter answers an empty title.
  EXPECT_EQ(*json::Path(*answer, "data.title"), Value(""));
}

TEST_F(PageActionTest, NothingOutsideThePageDirectoryIsRead) {
  const std::string not_found = R"({"code":404,"data":null,"message":"数据不存在"})";
  // Covers a missing file, a directory, raw and percent-encoded parent steps, a subfolder,
  // dot-prefixed names, an encoded backslash, an encoded NUL and an explicit extension.
  for (std::string slug : {"missing", "dir", "../secret", "..%2Fsecret", "sub/about", "..about",
                           "..", "%5C..%5Csecret", "about%00", "about.md"})
    EXPECT_EQ(Call("slug=" + slug), not_found) << slug;
}

TEST_F(PageActionTest, NoPageDirectoryMeansNoPages) {
  // Rewrites the config without pagePath; the reload makes the change take effect for the next
  // call.
  Write(root_ / "config.toml", "[setting]\nmetaDataFormat = \"yaml\"\n");
  config::Store::Instance().Reload();
  EXPECT_EQ(Call("slug=about"), R"({"code":404,"data":null,"message":"数据不存在"})");
}

}  // namespace
}  // namespace vantry::api
