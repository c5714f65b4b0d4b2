// RenderByLayout: the common page variables, the request-bound functions, the
// response layer's variables, translation and the failure rules.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "controller/basecontroller.h"
#include "framework/cache/cache.h"
#include "framework/log/log.h"
#include "site_fixture.h"
#include "utility/pagevars.h"

namespace vantry::testing {
namespace {

// Tests BaseController::RenderByLayout by rendering the test theme's probe.html, whose
// `name=value` lines SiteTest::Run collects into Answer::vars. Probe carries the optional title,
// description and page data that Render applies before rendering; an empty string means the setter
// is not called, so the site's value is expected. Tests rewrite config.toml, the cache, the
// session provider or the log sink, and reset the last two to null afterwards. ErrorsDuring
// captures the error-level log lines written while a render runs.
struct Probe {
  std::string title, description;
  Map data;
};

Handler Render(Probe probe = {}) {
  return [probe](http::Request& request, http::Response& response) {
    controller::BaseController page;
    page.SetRequest(request, response);
    if (!probe.title.empty()) page.SetTitle(probe.title);
    if (!probe.description.empty()) page.SetDescription(probe.description);
    page.RenderByLayout(page.ConvertThemePath("probe.html"), probe.data);
  };
}

// Error lines written while `fn` runs.
std::vector<std::string> ErrorsDuring(const std::function<void()>& fn) {
  // shared_ptr keeps the vector and the mutex alive for as long as the logger holds its copy of
  // the sink.
  auto lines = std::make_shared<std::vector<std::string>>();
  auto mu = std::make_shared<std::mutex>();
  log::Logger::Instance().SetSink([lines, mu](std::string_view line) {
    // Only lines tagged as errors are kept, and the mutex serialises sink calls that come from
    // other threads.
    if (line.find("[ERRO]") == std::string_view::npos) return;
    std::lock_guard lock(*mu);
    lines->emplace_back(line);
  });
  fn();
  // Clearing the sink before returning keeps later log lines out of the result.
  log::Logger::Instance().SetSink(nullptr);
  return *lines;
}

class RenderTest : public SiteTest {};

TEST_F(RenderTest, TitleAndDescriptionFallBackToTheSite) {
  struct Case {
    std::string title, description, want_title, want_description;
  } cases[] = {
      {"", "", "Site Title", "Site Description"},
      {"Hello", "", "Hello", "Site Description"},
      {"", "About tea", "Site Title", "About tea"},
  };
  for (const auto& c : cases) {
    // A default Call is a GET of / on host example.com.
    Answer a = Run(Render({c.title, c.description, {}}), {});
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Var("title"), c.want_title);
    EXPECT_EQ(a.Var("description"), c.want_description);
  }
}

TEST_F(RenderTest, AuthorValuesComeFromTheYuqueProfileOnlyWhenAskedAndLoaded) {
  struct Case {
    bool use_yuque, profile_loaded;
    std::string name, introduce, portrait;
  } cases[] = {
      {false, false, "Config Author", "Config Intro", "/config.png"},
      {false, true, "Config Author", "Config Intro", "/config.png"},
      {true, false, "Config Author", "Config Intro", "/config.png"},
      {true, true, "Yuque Name", "Yuque Intro", "https://cdn.example/avatar.png"},
  };
  // Yuque values win only when useyuque is on and the three cache keys are set; either condition
  // alone keeps the [app.author] values from config.toml.
  for (const auto& c : cases) {
    SiteConfig config;
    config.use_yuque = c.use_yuque;
    WriteConfig(config);
    auto& cache = cache::Cache::Instance();
    // SetUp clears the cache once per test, so each case clears it again to drop keys an earlier
    // case set.
    cache.Clear();
    if (c.profile_loaded) {
      cache.Set("app.author.name", Value("Yuque Name"));
      cache.Set("app.author.introduce", Value("Yuque Intro"));
      cache.Set("app.author.portrait", Value("https://cdn.example/avatar.png"));
    }
    Answer a = Run(Render(), {});
    SCOPED_TRACE(::testing::Message()
                 << "useyuque " << c.use_yuque << " loaded " << c.profile_loaded);
    EXPECT_EQ(a.Var("authorName"), c.name);
    EXPECT_EQ(a.Var("authorIntroduce"), c.introduce);
    EXPECT_EQ(a.Var("authorPortrait"), c.portrait);
  }
}

TEST_F(RenderTest, ThemePathsAndRequestValues) {
  struct Case {
    Call call;
    std::string res_path_url, host, req_path, request;
  } cases[] = {
      {Call("/").Tls().Host("127.0.0.1:8443"), "https://127.0.0.1:8443/template/test/static",
       "127.0.0.1:8443", "/", "GET 127.0.0.1:8443 / / true"},
      {Call("/a%20b/?q=%7E&x").Host("example.com"), "http://example.com/template/test/static",
       "example.com", "/a%20b/?q=%7E&x", "GET example.com /a b /a%20b/?q=%7E&x false"},
  };
  // The request variable joins method, host, decoded path, raw target and TLS flag. For
  // `/a%20b/?q=%7E&x` the decoded path is `/a b`, while reqPath keeps the raw target, and
  // resPathUrl uses https only when Tls is set.
  for (const auto& c : cases) {
    Answer a = Run(Render(), c.call);
    EXPECT_EQ(a.Var("resPathUrl"), c.res_path_url);
    EXPECT_EQ(a.Var("host"), c.host);
    EXPECT_EQ(a.Var("reqPath"), c.req_path);
    EXPECT_EQ(a.Var("request"), c.request);
    // themepath in lower case is a separate variable holding the logo path, and env comes from the
    // engine global set in SetUpTestSuite.
    EXPECT_EQ(a.Var("themePath"), "template/web/test");
    EXPECT_EQ(a.Var("mainTpl"), "template/web/test/probe.html");
    EXPECT_EQ(a.Var("themepath"), "template/web/test/img/logo.png");
    EXPECT_EQ(a.Var("env"), "dev");
  }
}

TEST_F(RenderTest, Link2detailCarriesTheRequestLanguage) {
  struct Case {
    Call call;
    std::string want;
  } cases[] = {
      {Call("/"), "/post/hello"},
      {Call("/?lang=en"), "/post/hello?lang=en"},
      {Call("/?lang="), "/post/hello"},
      {Call("/?lang=zh%20CN%26x"), "/post/hello?lang=zh+CN%26x"},
      {Call("/x").Route("lang", "de"), "/post/hello?lang=de"},
      // A form field wins over the query.
      {Call("/?lang=en").Form("lang=fr"), "/post/hello?lang=fr"},
  };
  // An empty lang adds nothing, and the value is query-encoded again: `zh%20CN%26x` decodes to `zh
  // CN&x` and comes back as `zh+CN%26x`. A route lang is used when the query has none.
  for (const auto& c : cases) {
    Answer a = Run(Render(), c.call);
    EXPECT_EQ(a.Var("link2detail"), c.want) << c.call.target;
  }
}

TEST_F(RenderTest, ResponseLayerVariables) {
  Answer a =
      Run(Render(), Call("/?a=1&b=2&b=3&c=").Form("p=x&p=y&q=1").Cookie("sid=abc; theme=dark"));
  // Repeated keys become a list (`b:[2 3]`), single keys stay plain, and an empty value prints as
  // `c:`. Without a provider, Session is an empty map.
  EXPECT_EQ(a.Var("Get"), "map[a:1 b:[2 3] c:]");
  EXPECT_EQ(a.Var("Post"), "map[p:[x y] q:1]");
  EXPECT_EQ(a.Var("Cookie"), "map[sid:abc theme:dark]");
  EXPECT_EQ(a.Var("Session"), "map[]");
  EXPECT_EQ(a.Var("requestLang"), "");

  // The provider is given each request, which is why the path `/s` appears in the map. It is reset
  // right after Run so other tests see the empty map again.
  utility::SetSessionProvider([](http::Request& r) {
    return Map{{"name", Value("admin")}, {"path", Value(r.Path())}};
  });
  a = Run(Render(), Call("/s"));
  utility::SetSessionProvider(nullptr);
  EXPECT_EQ(a.Var("Session"), "map[name:admin path:/s]");
}

TEST_F(RenderTest, ConfigIsTheTreeWithoutSecrets) {
  Answer a = Run(Render(), {});
  const std::string config = a.Var("Config");
  EXPECT_NE(config.find("title:Site Title"), std::string::npos) << config;
  EXPECT_NE(config.find("books:[me/notes]"), std::string::npos) << config;
  EXPECT_NE(config.find("defaultVersion:v1"), std::string::npos) << config;
  // Every value marked SECRET in config.toml, and the database, appkey and access_token keys, must
  // be absent from the printed tree.
  EXPECT_EQ(config.find("SECRET"), std::string::npos) << config;
  EXPECT_EQ(config.find("database"), std::string::npos) << config;
  EXPECT_EQ(config.find("appkey"), std::string::npos) << config;
  EXPECT_EQ(config.find("access_token"), std::string::npos) << config;
}

// Page data cannot shadow Get, Config or the engine global env, while a key none of them sets,
// such as probe, passes through unchanged.
TEST_F(RenderTest, ResponseLayerAndGlobalsWinOverPageData) {
  Probe probe;
  probe.data = {{"Get", Value("page")},
                {"Config", Value("page")},
                {"env", Value("page")},
                {"probe", Value("kept")}};
  Answer a = Run(Render(probe), Call("/?a=1"));
  EXPECT_EQ(a.Var("Get"), "map[a:1]");
  EXPECT_NE(a.Var("Config"), "page");
  EXPECT_EQ(a.Var("env"), "dev");
  EXPECT_EQ(a.Var("probe"), "kept");
}

TEST_F(RenderTest, MissingVariablesComeOutEmpty) {
  Answer a = Run(Render(), {});
  // probe.html prints the undefined missing as `[]` and the undefined probe as an empty string,
  // and no `<no value>` text appears anywhere.
  EXPECT_EQ(a.Var("missing"), "[]");
  EXPECT_EQ(a.body.find("<no value>"), std::string::npos);
  EXPECT_EQ(a.Var("probe"), "");
}

TEST_F(RenderTest, PagesWithALanguageAreTranslated) {
  struct Case {
    std::string language, placeholder;
  } cases[] = {
      {"", "{#hello}"},
      {"en", "Hi"},
      {"zh-CN", "你好"},
      {"fr", "{#hello}"},  // no translations for it
  };
  // I18nLanguage in the page data picks the translations. An empty or unknown language leaves the
  // `{#hello}` placeholder, while en and zh-CN use the files SetUpTestSuite wrote.
  for (const auto& c : cases) {
    Probe probe;
    probe.data = {{"I18nLanguage", Value(c.language)}};
    Answer a = Run(Render(probe), {});
    EXPECT_EQ(a.Var("placeholder"), c.placeholder) << c.language;
  }
}

TEST_F(RenderTest, AMissingLayoutLogsAndAnswersAnEmptyPage) {
  SiteConfig config;
  config.theme = "nowhere";
  WriteConfig(config);
  Answer a;
  // Even with no layout the answer is status 200 with an empty body, and exactly one error line
  // names both the layout path and the site root.
  auto errors = ErrorsDuring([&] { a = Run(Render(), {}); });
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("template/web/nowhere/layout/main.html"), std::string::npos)
      << errors[0];
  EXPECT_NE(errors[0].find(Root().string()), std::string::npos) << errors[0];
}

TEST_F(RenderTest, AFailingTemplateAnswersAnEmptyPageOrTheErrorInDebugMode) {
  // The layout prints `before` and `after` around the included page, and the page fails on a field
  // of the title string.
  WriteFile("template/web/broken/layout/main.html", "before\n${include .mainTpl .}\nafter\n");
  WriteFile("template/web/broken/probe.html", "x=${.title.NoSuchField}\n");
  for (bool debug : {false, true}) {
    SiteConfig config;
    config.theme = "broken";
    config.debug = debug;
    WriteConfig(config);
    Answer a;
    auto errors = ErrorsDuring([&] { a = Run(Render(), {}); });
    EXPECT_EQ(a.status, 200);
    // The theme's author finds the reason in the log.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("NoSuchField"), std::string::npos) << errors[0];
    // In debug mode the body holds the template error instead of partial output, so `before` must
    // not appear in it.
    if (debug) {
      EXPECT_NE(a.body.find("template:"), std::string::npos) << a.body;
      EXPECT_EQ(a.body.find("before"), std::string::npos) << a.body;
    } else {
      EXPECT_EQ(a.body, "");
    }
  }
}

TEST_F(RenderTest, AnEmptyThemeNameUsesTheWebDirectoryItself) {
  WriteFile("template/web/layout/main.html", "themePath=${.themePath}\nmainTpl=${.mainTpl}\n");
  SiteConfig config;
  config.theme = "";
  WriteConfig(config);
  // themePath keeps its trailing slash even with no theme name, so mainTpl comes out as
  // template/web/ + /probe.html, with a double slash.
  Answer a = Run(Render(), {});
  EXPECT_EQ(a.Var("themePath"), "template/web/");
  EXPECT_EQ(a.Var("mainTpl"), "template/web//probe.html");
}

TEST_F(RenderTest, AThemeEditTakesEffectWithoutRestart) {
  InstallTheme(std::filesystem::path(VANTRY_SOURCE_DIR) / "tests/fixtures/theme", "editable");
  SiteConfig config;
  config.theme = "editable";
  WriteConfig(config);
  EXPECT_EQ(Run(Render(), {}).Var("title"), "Site Title");
  // The second Run must see the rewritten main.html without any reload call, so templates are read
  // again for each render.
  WriteFile("template/web/editable/layout/main.html", "title=edited ${.title}\n");
  EXPECT_EQ(Run(Render(), {}).Var("title"), "edited Site Title");
}

}  // namespace
}  // namespace vantry::testing
