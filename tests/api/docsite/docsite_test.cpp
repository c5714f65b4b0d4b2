// The documentation site end to end through the real URL map: the guard, login
// and logout, the browsing pages, the signature tool, the tester and the chart.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <re2/re2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api/doc.h"
#include "boot/templatefunc.h"
#include "framework/config/config.h"
#include "framework/db/db.h"
#include "framework/http/server.h"
#include "framework/session/session.h"
#include "framework/view/view.h"
#include "models/apistatistics.h"
#include "router/router.h"

namespace vantry {
namespace {

namespace fs = std::filesystem;

// The parts of a response the tests read. The cookie keeps only the name=value part of Set-Cookie.
struct Answer {
  int status = 0;
  std::string body, location, cookie, content_type;
};

class DocSiteTest : public ::testing::Test {
 protected:
  // Runs once for the suite. Every test shares one server, database, session store and view setup,
  // so each test that needs a session logs in itself.
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("vantry-docsite-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sessions");
    WriteConfig("secret-pass");
    config::DatabaseNode node;
    node.Type = "sqlite";
    node.Name = (dir_ / "site.db").string();
    // An empty string from Configure means the database was set up.
    ASSERT_EQ(db::Database::Configure({node}), "");
    view::Engine::Instance().AddSearchPath(VANTRY_SOURCE_DIR);
    for (auto& [name, fn] : boot::TemplateFunctions()) view::Engine::Instance().AddFunc(name, fn);
    session::Options options;
    options.dir = (dir_ / "sessions").string();
    session::Store::Instance().Configure(options);
    server_ = new http::Server();
    router::Bind(server_->router());
  }
  static void TearDownTestSuite() {
    delete server_;
    config::Store::Instance().SetSearchDirs({});
    fs::remove_all(dir_);
  }

  // Overwrites config.toml and reloads it, letting a test change the admin password. The demo
  // appkey serves the signature tool, and loginUrl is where the guard redirects.
  static void WriteConfig(const std::string& password) {
    std::ofstream(dir_ / "config.toml")
        << "[setting]\nwebhookPath = \"/hooks/test\"\n"
        << "[app]\nname = \"docs\"\n"
        << "[api]\ndefaultVersion = \"v1\"\nloginUrl = \"/apidoc/login\"\n"
        << "[api.admin]\npassword = \"" << password << "\"\n"
        << "[api.appkey]\ndemo = \"s3cret\"\n"
        << "[database]\ntype = \"sqlite\"\nname = \"site.db\"\n";
    config::Store::Instance().SetSearchDirs({dir_.string()});
    config::Store::Instance().Reload();
  }

  // Builds a request in memory and hands it straight to the server's handler, with no network. A
  // non-empty form adds a urlencoded body.
  static Answer Send(const std::string& method, const std::string& target,
                     const std::string& cookie = "", const std::string& form = "") {
    http::RequestInit init;
    init.method = method;
    init.target = target;
    init.headers.emplace_back("Host", "docs.test");
    if (!cookie.empty()) init.headers.emplace_back("Cookie", cookie);
    if (!form.empty()) {
      init.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      init.body = form;
    }
    http::Request request = http::Request::Make(init);
    http::Response response;
    server_->Handle(request, response);
    Answer a;
    a.status = response.Status();
    a.body = response.Body();
    a.location = std::string(response.Header("Location"));
    std::string set_cookie(response.Header("Set-Cookie"));
    // Without Set-Cookie the header is empty, so the cookie stays "".
    a.cookie = set_cookie.substr(0, set_cookie.find(';'));
    a.content_type = std::string(response.Header("Content-Type"));
    return a;
  }

  // Posts the configured password and returns the session cookie for later calls.
  static std::string Login() {
    Answer a = Send("POST", "/apidoc/loginhandle", "", "password=secret-pass");
    EXPECT_EQ(a.status, 302);
    EXPECT_EQ(a.location, "/apidoc/index");
    EXPECT_FALSE(a.cookie.empty());
    return a.cookie;
  }

  static inline fs::path dir_;
  static inline http::Server* server_ = nullptr;
};

TEST_F(DocSiteTest, GuardSendsVisitorsWithoutALoginAway) {
  // Every guarded page, the chart, the tester and the signature tool must redirect to the login
  // page with an empty body.
  for (const char* target :
       {"/apidoc/index", "/apidoc", "/apidoc/", "/apidoc/module?m=blog", "/apidoc/logout",
        "/apidoc/sday", "/apidoc/info?v=v1&m=blog&a=x&q=login",
        "/apidoc/dotest?apiurl=http://127.0.0.1:9/", "/apidoc/getsign"}) {
    Answer a = Send("GET", target);
    EXPECT_EQ(a.status, 302) << target;
    EXPECT_EQ(a.location, "/apidoc/login") << target;
    EXPECT_EQ(a.body, "") << target;
  }
  // A guarded tester call reaches nobody: a listener of our own sees no connection.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the system pick a free port; getsockname reads it back.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string target = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  EXPECT_EQ(Send("POST", "/apidoc/dotest", "", "apiurl=" + target).status, 302);
  EXPECT_EQ(Send("GET", "/apidoc/dotest?apiurl=" + target).status, 302);
  // The listener is non-blocking, so accept returns -1 at once when no connection arrived instead
  // of waiting.
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
  ::close(listener);

  Answer login = Send("GET", "/apidoc/login");
  EXPECT_EQ(login.status, 200);
  EXPECT_NE(login.body.find("/apidoc/loginhandle"), std::string::npos);
  // A path that merely starts with the same letters is not part of the site.
  EXPECT_EQ(Send("GET", "/apidocs").status, 404);
}

TEST_F(DocSiteTest, LoginLogoutAndWrongPasswords) {
  // A wrong, empty, missing or differently cased password is each refused without a cookie.
  for (const char* form : {"password=wrong", "password=", "", "password=SECRET-PASS"}) {
    Answer a = Send("POST", "/apidoc/loginhandle", "", form);
    EXPECT_EQ(a.status, 302) << form;
    EXPECT_EQ(a.location, "/apidoc/login") << form;
    EXPECT_EQ(a.cookie, "") << form;
  }
  // The password in the query string does not count.
  EXPECT_EQ(Send("POST", "/apidoc/loginhandle?password=secret-pass").location, "/apidoc/login");

  std::string cookie = Login();
  Answer index = Send("GET", "/apidoc/index", cookie);
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("博客"), std::string::npos);
  // The bare prefix also serves the index page.
  Answer bare = Send("GET", "/apidoc", cookie);
  EXPECT_EQ(bare.status, 200);

  EXPECT_EQ(Send("GET", "/apidoc/logout", cookie).location, "/apidoc/login");
  // The same cookie is refused after logout, so the session is ended on the server and not just in
  // the browser.
  EXPECT_EQ(Send("GET", "/apidoc/index", cookie).location, "/apidoc/login");
}

TEST_F(DocSiteTest, AnEmptyConfiguredPasswordNeverLogsIn) {
  // An empty configured password must still refuse an empty posted one. The real password is
  // restored right after the call so later tests in the shared suite can log in.
  WriteConfig("");
  Answer a = Send("POST", "/apidoc/loginhandle", "", "password=");
  WriteConfig("secret-pass");
  EXPECT_EQ(a.location, "/apidoc/login");
  EXPECT_EQ(a.cookie, "");
}

TEST_F(DocSiteTest, BrowsingPagesAndErrorPages) {
  std::string cookie = Login();
  // The module page links each of the six blog actions by its a= value and shows their count.
  Answer module = Send("GET", "/apidoc/module?v=v1&m=blog", cookie);
  for (const char* action :
       {"categories", "details", "page", "postlist", "postlistbycategories", "postlistbysearch"})
    EXPECT_NE(module.body.find(std::string("a=") + action + "\""), std::string::npos) << action;
  EXPECT_NE(module.body.find("共 6 个接口"), std::string::npos);

  // No version is given, yet the page shows the v1 URL built from the Host header, matching the
  // configured defaultVersion.
  Answer info = Send("GET", "/apidoc/info?m=blog&a=postlist", cookie);
  EXPECT_NE(info.body.find("<code>pageindex</code>"), std::string::npos);
  EXPECT_NE(info.body.find("<code>count</code>"), std::string::npos);
  EXPECT_NE(info.body.find("<code>list/doc_id</code>"), std::string::npos);
  EXPECT_NE(info.body.find("http://docs.test/api/v1/blog/postlist"), std::string::npos);

  // An unknown version, a missing module, a missing action and an unknown action each give a 200
  // error page that links back to v1.
  for (const char* target : {"/apidoc/index?v=v9", "/apidoc/module?v=v1",
                             "/apidoc/info?v=v1&m=blog", "/apidoc/test?v=v1&m=blog&a=nothing"}) {
    Answer a = Send("GET", target, cookie);
    EXPECT_EQ(a.status, 200) << target;
    EXPECT_NE(a.body.find("找不到这个版本、模块或接口"), std::string::npos) << target;
    EXPECT_NE(a.body.find("?v=v1"), std::string::npos) << target;
  }
}

TEST_F(DocSiteTest, SignatureTool) {
  std::string cookie = Login();
  Answer a = Send("POST", "/apidoc/getsign?version=v1&module=blog&action=postlist&appkey=demo",
                  cookie, "pageindex=1&pagesize=10");
  Answer b = Send("POST", "/apidoc/getsign?version=v1&module=blog&action=postlist&appkey=demo",
                  cookie, "pageindex=7&pagesize=3");
  // The two calls differ only in parameters no blog action signs, so the 8-character signature
  // must be the same.
  ASSERT_EQ(a.body.size(), 8u);
  EXPECT_EQ(a.body, b.body) << "no parameter of the blog actions is signed";
  EXPECT_EQ(Send("POST", "/apidoc/getsign?version=v1&module=blog&action=postlist&appkey=nobody",
                 cookie, "pageindex=1")
                .body,
            "appkey错误");
}

TEST_F(DocSiteTest, TesterCallsTheApiOverTheNetwork) {
  std::string cookie = Login();
  // A second, real server on loopback gives the tester something to call over the network;
  // WaitUntilListening must finish before the port is read.
  http::Server live;
  router::Bind(live.router());
  live.options().address = "127.0.0.1";
  std::thread runner([&] { live.Run(); });
  ASSERT_TRUE(live.WaitUntilListening());
  const std::string base = "http://127.0.0.1:" + std::to_string(live.BoundHttpPort());

  Answer ok = Send("POST", "/apidoc/dotest", cookie,
                   "apiurl=" + base + "/api/v1/blog/postlist&verbs=get&pageindex=1&pagesize=10");
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_NE(ok.body.find("\"reqUrl\":\"" + base +
                         "/api/v1/blog/postlist?pageindex=1\\u0026pagesize=10\""),
            std::string::npos)
      << ok.body;
  EXPECT_NE(ok.body.find("\"returnJson\":{\"code\":200"), std::string::npos) << ok.body;
  EXPECT_EQ(ok.body.find("verbs"), std::string::npos);

  Answer query =
      Send("POST", "/apidoc/dotest", cookie, "apiurl=" + base + "/api/v1/blog/categories%3Fx%3D1");
  EXPECT_NE(query.body.find("categories?x=1\\u0026\""), std::string::npos) << query.body;

  live.Shutdown();
  runner.join();
  // Once the live server is gone the call fails, and the tester answers a fixed 500 JSON whose
  // code is a string.
  Answer closed =
      Send("POST", "/apidoc/dotest", cookie, "apiurl=" + base + "/api/v1/blog/postlist");
  EXPECT_EQ(closed.body, R"({"code":"500","msg":"请求出错！"})");
}

TEST_F(DocSiteTest, ChartShowsTheLast24FinishedHours) {
  std::string cookie = Login();
  // The chart groups rows by hour, so the zone is pinned to UTC to make the expected buckets
  // exact.
  setenv("TZ", "UTC", 1);
  tzset();
  const int64_t at_1430 = Time::FromUtc(2026, 3, 4, 14, 30).seconds;
  auto add = [](const std::string& app, const std::string& date, int hour, int count) {
    models::ApiStatistics row;
    row.App = app;
    row.V = "v1";
    row.Module = "blog";
    row.Action = "postlist";
    row.Date = date;
    row.Hour = hour;
    row.Count = count;
    ASSERT_TRUE(db::Table(models::TableApiStatistics).Insert(db::ToRow(row)).ok());
  };
  add("docs", "2026-03-03", 14, 5);    // first bucket
  add("docs", "2026-03-04", 13, 7);    // last bucket
  add("docs", "2026-03-04", 13, 9);    // the newer row of the same hour wins
  add("docs", "2026-03-04", 14, 99);   // the current hour is never shown
  add("other", "2026-03-04", 12, 42);  // another application
  api::SetChartClock([&] { return at_1430; });
  Answer a = Send("GET", "/apidoc/sday?v=v1&m=blog&a=postlist", cookie);
  EXPECT_NE(a.body.find("v1.blog.postlist-24小时统计图"), std::string::npos);
  // At 14:30 the 24 finished hours run from 14:00 the day before to 13:00 today, oldest first.
  EXPECT_NE(
      a.body.find("var hours = [14,15,16,17,18,19,20,21,22,23,0,1,2,3,4,5,6,7,8,9,10,11,12,13];"),
      std::string::npos);
  // 5 fills the first bucket and 9 the last. The running hour's 99 and the other application's 42
  // are left out, since only rows of the configured app name "docs" count.
  EXPECT_NE(a.body.find("var counts = [5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9];"),
            std::string::npos);

  // At 00:30 the window is exactly the previous day's hours 0 to 23. With no v, m or a, the title
  // falls back to "v1..".
  api::SetChartClock([] { return Time::FromUtc(2026, 3, 5, 0, 30).seconds; });
  Answer midnight = Send("GET", "/apidoc/sday", cookie);
  EXPECT_NE(midnight.body.find("v1..-24小时统计图"), std::string::npos);
  EXPECT_NE(midnight.body.find(
                "var hours = [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23];"),
            std::string::npos);
  // Resets the clock and time zone so later tests see real time.
  api::SetChartClock(nullptr);
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace vantry
