// Image localisation against the stand-in's image host: file names, the rewritten
// links, and every way a link must stay remote.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../fixtures/yuque/site_test.h"
#include "service/yuqueservice.h"

namespace vantry::testing {
namespace {

using service::YuQueService;

class YuqueImageTest : public YuqueSiteTest {
 protected:
  // The body of a sample document as the stand-in serves it.
  std::string SampleField(const std::string& book, const std::string& slug,
                          const std::string& field) const {
    auto text = ReadFile(fs::path(VANTRY_SOURCE_DIR) / "examples" / "yuque-sample" / "repos" /
                         "vantry-demo" / book / "docs" / (slug + ".json"));
    std::string value = nlohmann::json::parse(text)["data"][field];
    for (size_t p; (p = value.find("{{base}}")) != std::string::npos;)
      value.replace(p, 8, standin_->base());
    return value;
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_P(YuqueImageTest, LoadStoresImagesUnderThePartNamesAndLinksThem) {
  YuQueService().Load();
  const std::pair<const char*, const char*> files[] = {
      {"cpp20-coroutines-html-1.png", "coroutine-states.png"},
      {"cpp20-coroutines-mk-1.png", "coroutine-states.png"},
      {"mysql-index-tuning-html-1.png", "explain.jpg"},  // a JPEG, named .png all the same
      {"git-workflow-html-1.png", "branches.png"},
      {"git-workflow-html-2.png", "branches.png"},  // the same picture twice: two downloads
      {"git-workflow-mk-1.png", "branches.png"},
      {"git-workflow-mk-2.png", "branches.png"},
      {"kyoto-autumn-html-1.png", "kyoto.jpg"},
      {"iceland-ring-road-mk-1.png", "iceland-map.png"},
      {"chengdu-food-mk-1.png", "hotpot.jpg"},
      {"authorPortrait.png", "avatar.png"},
  };
  for (const auto& [file, source] : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ReadFile(Upload(file)), SampleImage(source));
  }
  // Nothing else is left in the directory: no temporary files, no relative or
  // missing images.
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(Upload(""))) {
    std::string name = entry.path().filename().string();
    EXPECT_NE(name[0], '.') << name;
    EXPECT_EQ(name.find("http-keepalive"), std::string::npos);
    EXPECT_EQ(name.find("sqlite-wal"), std::string::npos);
    ++count;
  }
  EXPECT_EQ(count, 15u);

  auto cpp = Doc("cpp20-coroutines");
  EXPECT_TRUE(Contains(cpp->BodyHtml, "src=\"/upload/cpp20-coroutines-html-1.png\""));
  EXPECT_TRUE(Contains(cpp->BodyLake, "src=\"/upload/cpp20-coroutines-html-1.png\""));
  // The whole Markdown link is replaced, its #fragment included.
  EXPECT_TRUE(Contains(cpp->BodyMarkdown, "](/upload/cpp20-coroutines-mk-1.png)"));
  EXPECT_FALSE(Contains(cpp->BodyMarkdown, "#align"));
  EXPECT_FALSE(Contains(cpp->BodyHtml + cpp->BodyLake + cpp->BodyMarkdown, standin_->base()));

  auto git = Doc("git-workflow");
  EXPECT_FALSE(Contains(git->BodyHtml, "git-workflow-html-2.png"));  // both point to the first
  EXPECT_FALSE(Contains(git->BodyMarkdown, "git-workflow-mk-2.png"));

  // The query is not sent to the image host, and the whole link is replaced.
  auto iceland = Doc("iceland-ring-road");
  EXPECT_TRUE(Contains(iceland->BodyMarkdown, "](/upload/iceland-ring-road-mk-1.png)"));
  EXPECT_FALSE(Contains(iceland->BodyMarkdown, "x-oss-process"));
  for (const std::string& path : standin_->Paths()) EXPECT_FALSE(Contains(path, "x-oss-process"));

  // A relative link is left alone; a link whose image host answers 404 stays remote.
  EXPECT_EQ(Doc("http-keepalive")->BodyMarkdown,
            SampleField("tech-notes", "http-keepalive", "body"));
  auto wal = Doc("sqlite-wal");
  EXPECT_EQ(wal->BodyHtml, SampleField("tech-notes", "sqlite-wal", "body_html"));
  EXPECT_TRUE(
      logs_.Has("[INFO] 下载图片失败 " + standin_->base() + "/images/wal-checkpoint.png HTTP 404"));
}

TEST_P(YuqueImageTest, WithoutReplaceImageBodiesStayAsYuqueSentThemButTheAvatarIsFetched) {
  Configure(SiteOptions().ReplaceImage(false));
  YuQueService().Load();
  for (const auto& [book, slug] :
       {std::pair{"tech-notes", "cpp20-coroutines"}, std::pair{"travel", "chengdu-food"}}) {
    auto doc = Doc(slug);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->BodyHtml, SampleField(book, slug, "body_html"));
    EXPECT_EQ(doc->BodyLake, SampleField(book, slug, "body_lake"));
    EXPECT_EQ(doc->BodyMarkdown, SampleField(book, slug, "body"));
  }
  EXPECT_EQ(ReadFile(Upload("authorPortrait.png")), SampleImage("avatar.png"));
  EXPECT_EQ(cache::Cache::Instance().Get("app.author.portrait"),
            Value("/upload/authorPortrait.png"));
  EXPECT_FALSE(logs_.HasPrefix("[INFO] BodyHtml共有图片"));
  for (const std::string& path : standin_->Paths())
    if (path.rfind("/images/", 0) == 0) {
      EXPECT_EQ(path, "/images/avatar.png");
    }
}

// Whatever goes wrong with one image, its link stays remote and no file remains.
TEST_P(YuqueImageTest, FailedDownloadsKeepTheRemoteLink) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fault;
    const char* log;  // expected log line after the URL; nullptr: the bare line
  };
  const Case cases[] = {
      {"connection dropped", {{"kind", "drop"}}, nullptr},
      {"server error", {{"kind", "status500"}}, " HTTP 500"},
      {"not found", {{"kind", "notfound"}}, " HTTP 404"},
      {"an HTML page", {{"kind", "answer"}, {"body", "<html>login</html>"}}, " 内容不是图片"},
      {"empty body", {{"kind", "empty"}}, " 内容不是图片"},
  };
  const std::string url = standin_->base() + "/images/kyoto.jpg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Upload(""));
    standin_->Reset();
    auto fault = c.fault;
    fault.emplace_back("match", "^/images/kyoto.jpg$");
    standin_->Fault(fault);
    size_t logged_before = logs_.Size();

    models::Doc doc;
    doc.Slug = "kyoto";
    doc.BodyHtml = "<p><img alt=\"k\" src=\"" + url + "\"></p>";
    doc.BodyLake = doc.BodyHtml;
    doc.BodyMarkdown = "![k](" + url + "#w=10)";
    models::Doc before = doc;
    YuQueService().HandleImage(doc);

    EXPECT_EQ(doc.BodyHtml, before.BodyHtml);
    EXPECT_EQ(doc.BodyLake, before.BodyLake);
    EXPECT_EQ(doc.BodyMarkdown, before.BodyMarkdown);
    EXPECT_FALSE(fs::exists(Upload("kyoto-html-1.png")));
    EXPECT_FALSE(fs::exists(Upload("kyoto-mk-1.png")));
    EXPECT_TRUE(logs_.HasSince(logged_before, "[INFO] 下载图片失败 " + url + (c.log ? c.log : "")));
  }
}

TEST_P(YuqueImageTest, DownloadImageNamesAndLinks) {
  const std::string pixel = standin_->base() + "/images/pixel.png";
  struct Case {
    std::string url, name, want;
  };
  const Case cases[] = {
      {pixel, "intro-html-2", "/upload/intro-html-2.png"},
      {pixel + "?x-oss-process=resize#align=left", "q", "/upload/q.png"},
      {pixel + "#w=10?not-a-query", "f", "/upload/f.png"},
      {pixel, "../../escape", "/upload/______escape.png"},
      {"/images/pixel.png", "relative", ""},
      {"data:image/png;base64,iVBORw0KGgo=", "data", ""},
      {"ftp://127.0.0.1/pixel.png", "ftp", ""},
      {"//cdn.example/pixel.png", "noscheme", ""},
      {"", "empty", ""},
  };
  YuQueService yuque;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.name);
    EXPECT_EQ(yuque.DownloadImage(c.url, c.name), c.want);
  }
  EXPECT_EQ(ReadFile(Upload("______escape.png")), SampleImage("pixel.png"));
  EXPECT_FALSE(fs::exists(dir_.path() / "escape.png"));
  std::vector<std::string> paths = standin_->Paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/images/pixel.png"), 4);

  // An empty name takes the current time in milliseconds.
  std::string timed = yuque.DownloadImage(pixel, "");
  ASSERT_EQ(timed.rfind("/upload/", 0), 0u);
  std::string digits = timed.substr(8, timed.size() - 8 - 4);
  EXPECT_GE(digits.size(), 13u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_TRUE(fs::exists(Upload(digits + ".png")));
}

TEST_P(YuqueImageTest, AnUnwritableImageDirectoryKeepsTheRemoteLink) {
  // A file where the directory should be: nothing can be created below it.
  WriteFile(dir_.path() / "public" / "upload", "not a directory");
  const std::string url = standin_->base() + "/images/pixel.png";
  EXPECT_EQ(YuQueService().DownloadImage(url, "x"), "");
  EXPECT_TRUE(logs_.HasPrefix("[INFO] 下载图片失败 " + url + " 写入"));

  // Without an image directory nothing is written (not even to "/").
  Configure(SiteOptions().WithoutTempPath());
  EXPECT_EQ(YuQueService().DownloadImage(url, "nowhere"), "");
  EXPECT_FALSE(fs::exists("/nowhere.png"));
}

TEST_P(YuqueImageTest, ConcurrentDownloadsOfOneNameNeverMix) {
  // Two images of different size written under one name at the same time: the
  // file is always one of them, whole.
  const std::string a = standin_->base() + "/images/kyoto.jpg";
  const std::string b = standin_->base() + "/images/iceland-map.png";
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 5; ++k) YuQueService().DownloadImage(i % 2 ? a : b, "shared");
    });
  for (auto& t : threads) t.join();
  std::string stored = ReadFile(Upload("shared.png"));
  EXPECT_TRUE(stored == SampleImage("kyoto.jpg") || stored == SampleImage("iceland-map.png"));
  for (const auto& entry : fs::directory_iterator(Upload("")))
    EXPECT_EQ(entry.path().filename().string(), "shared.png");
}

INSTANTIATE_TEST_SUITE_P(Store, YuqueImageTest, ::testing::Values(Backend::Sqlite),
                         BackendParamName);

}  // namespace
}  // namespace vantry::testing
