// The order of handling a request (rewrite, static files, hooks, routes) on a
// site shaped like the real one, without sockets.
#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/http/server.h"
#include "test_support.h"

namespace vantry::http {
namespace {

using testing::TempDir;

// Builds a request with no headers or body from just a target and method, so Handle can run
// without sockets.
Request MakeRequest(const std::string& target, const std::string& method = "GET") {
  RequestInit init;
  init.method = method;
  init.target = target;
  return Request::Make(std::move(init));
}

// The handler writes its name followed by " var=value" for each listed variable read through
// GetString, so the body shows which route ran and what it captured.
Handler Says(std::string name, std::vector<std::string> vars = {}) {
  return [name, vars](Request& request, Response& response) {
    std::string text = name;
    for (const auto& var : vars) text += " " + var + "=" + request.GetString(var);
    response.Write(text);
  };
}

// Before each test, builds a site in a temporary directory and binds routes, hooks and a rewrite
// to it.
class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("public/index.html", "INDEX FILE");
    dir_.Write("public/resource/image/favicon.ico", "ICON");
    dir_.Write("public/shadowed", "FILE");
    dir_.Write("public/docs/index.htm", "DOCS");
    dir_.Write("public/apidoc/static.txt", "STATIC");
    dir_.MakeDir("public/photos");
    dir_.MakeDir("public/emptydir");
    dir_.Write("tpl/web/default/static/css/site.css", "body{}");
    dir_.Write("secret.txt", "SECRET");
    // public/escape links to a file outside the root, while public/inner is a relative link to a
    // file inside it. The cases expect only the inner one to be served.
    ASSERT_EQ(
        symlink((dir_.path() + "/secret.txt").c_str(), (dir_.path() + "/public/escape").c_str()),
        0);
    ASSERT_EQ(symlink("resource/image/favicon.ico", (dir_.path() + "/public/inner").c_str()), 0);

    auto& o = server_.options();
    // Files are looked up under public, and the /template prefix maps onto tpl/web, which is how
    // /template/default/static/css/site.css reaches site.css.
    o.server_root = dir_.path() + "/public";
    o.static_paths = {{"/template", dir_.path() + "/tpl/web"}};
    Router& r = server_.router();
    r.BindObject("/",
                 {{"Index", Says("Index")},
                  {"Post", Says("Post")},
                  {"Categories", Says("Categories")},
                  {"Search", Says("Search")}},
                 "Index,Post,Categories,Album,Search");
    // Variables are written as :name or {name}. :keyword takes one segment, so /categories/a/b is
    // 404, while *path takes the rest including slashes, giving "2020/trip".
    r.BindHandler("/categories/:keyword", Says("CategoriesSearch", {"keyword"}));
    r.BindHandler("/post/{slug}", Says("PostDetails", {"slug"}));
    r.BindHandler("/page/:name", Says("Detail", {"name"}));
    r.BindHandler("/album/*path", Says("Album", {"path"}));
    r.BindHandler("/shadowed", Says("Shadowed"));
    r.BindHandler("/photos", Says("Photos"));
    // Variables can come before the method name: /api/v1/blog/details and .../details/index both
    // reach Index, while /api/v1/blog is one segment short and gives 404.
    r.BindObject("/api/:version/:module/:action",
                 {{"Index", Says("Api", {"version", "module", "action"})}}, "Index");
    r.BindController("/apidoc/", {{"Index", Says("DocIndex")}, {"Login", Says("DocLogin")}});
    // The hook runs for /apidoc itself, for paths below it and for static files there, but not for
    // /apidocs. It marks the response with X-Hook and, given deny=1, redirects to the login page.
    r.BindHook("/apidoc/*", [](Request& request, Response& response) {
      response.SetHeader("X-Hook", "yes");
      if (request.GetString("deny") == "1") response.Redirect("/apidoc/login");
    });
    // The rewrite turns /favicon.ico into the icon's path inside the root before the file lookup.
    r.AddRewrite("/favicon.ico", "/resource/image/favicon.ico");
    // Prepare returns an empty string on success, and otherwise a message naming what is missing.
    ASSERT_EQ(server_.Prepare(), "");
  }

  TempDir dir_;
  Server server_;
};

TEST_F(HandleTest, RoutingAndStaticFilesFollowTheUrlMap) {
  struct Case {
    std::string target;
    int status;
    std::string body;
    bool hooked = false;
  };
  // Route paths are matched with case (/Post is 404) but the /template prefix is not. Encoded or
  // plain .. segments and encoded slashes never reach files outside the root and answer 404, a
  // directory without an index gives 403, /docs is served from index.htm, and a broken escape
  // gives 400 with its reason as the body.
  const Case cases[] = {
      {"/post", 200, "Post"},
      {"/post/", 200, "Post"},
      {"/Post", 404, ""},
      {"/index", 200, "Index"},
      {"/", 200, "INDEX FILE"},  // an index.html in the site root shadows the home page
      {"/search?keyword=k", 200, "Search"},
      {"/album", 200, "Album path="},
      {"/album/", 200, "Album path="},
      {"/album/2020/trip", 200, "Album path=2020/trip"},
      {"/album/a%20b/c%2Fd", 200, "Album path=a b/c/d"},
      {"/categories/a/b", 404, ""},
      {"/categories/%E4%B8%AD", 200, "CategoriesSearch keyword=中"},
      {"/post/x", 200, "PostDetails slug=x"},
      {"/post/x?slug=y", 200, "PostDetails slug=y"},
      {"/page/about", 200, "Detail name=about"},
      {"/api/v1/blog/details", 200, "Api version=v1 module=blog action=details"},
      {"/api/v1/blog/details/index", 200, "Api version=v1 module=blog action=details"},
      {"/api/v1/blog", 404, ""},
      {"/apidocs", 404, "", false},
      {"/apidoc", 200, "DocIndex", true},
      {"/apidoc/", 200, "DocIndex", true},
      {"/apidoc/login", 200, "DocLogin", true},
      {"/apidoc/nothing", 404, "", true},
      {"/apidoc/login?deny=1", 302, "", true},
      {"/apidoc/static.txt", 200, "STATIC", true},  // hooks also run before static files
      {"/favicon.ico", 200, "ICON"},
      {"/template/default/static/css/site.css", 200, "body{}"},
      {"/TEMPLATE/default/static/css/site.css", 200, "body{}"},
      {"/templatex/default/static/css/site.css", 404, ""},
      {"/shadowed", 200, "FILE"},  // a file shadows a route of the same path
      {"/photos", 200, "Photos"},  // a directory loses to a route
      {"/emptydir", 403, ""},
      {"/emptydir/", 403, ""},
      {"/docs", 200, "DOCS"},
      {"/inner", 200, "ICON"},  // a link that stays inside the root is fine
      {"/escape", 404, ""},
      {"/../secret.txt", 404, ""},
      {"/%2e%2e/secret.txt", 404, ""},
      {"/..%2fsecret.txt", 404, ""},
      {"/resource/../../secret.txt", 404, ""},
      {"/template/default/../../../../secret.txt", 404, ""},
      {"/TEMPLATE/..%2F..%2Fsecret.txt", 404, ""},
      {"/a%zz", 400, "Bad Request: invalid percent-encoding in the path"},
  };
  for (const auto& c : cases) {
    Request request = MakeRequest(c.target);
    Response response;
    server_.Handle(request, response);
    EXPECT_EQ(response.Status(), c.status) << c.target;
    EXPECT_EQ(response.Body(), c.body) << c.target;
    // Each case also states whether the hook ran, judged by the X-Hook header being "yes".
    EXPECT_EQ(response.Header("X-Hook") == "yes", c.hooked) << c.target;
  }
}

TEST_F(HandleTest, RedirectFromHookEndsTheRequestWithLocation) {
  Request request = MakeRequest("/apidoc/index?deny=1");
  Response response;
  server_.Handle(request, response);
  EXPECT_EQ(response.Status(), 302);
  EXPECT_EQ(response.Header("Location"), "/apidoc/login");
}

// When a handler sets no type, a body that after leading whitespace starts with a doctype or a tag
// is served as text/html, and text that does not form a tag as text/plain. A type the handler sets
// is kept as given.
TEST(Handle, HandlerOutcomesAndContentTypeDetection) {
  Server server;
  Router& r = server.router();
  r.BindHandler("/html",
                [](Request&, Response& w) { w.Write("  \n<!DOCTYPE html><html></html>"); });
  r.BindHandler("/para", [](Request&, Response& w) { w.Write("<p>hi</p>"); });
  r.BindHandler("/text", [](Request&, Response& w) { w.Write("<notatag"); });
  r.BindHandler("/typed", [](Request&, Response& w) {
    w.SetHeader("Content-Type", "application/json; charset=UTF-8");
    w.Write("<html>");
  });
  r.BindHandler("/exit", [](Request&, Response& w) {
    w.Write("kept");
    // Exit ends the handler, so the second Write never runs and the body stays "kept".
    w.Exit();
    w.Write(" never");
  });
  r.BindHandler("/throw", [](Request&, Response& w) {
    w.SetHeader("Set-Cookie", "a=1");
    w.Write("partial");
    // After a throw, the partial body and the Set-Cookie header are dropped and the response
    // becomes a plain 500. Throwing a non-exception value such as 42 ends the same way.
    throw std::runtime_error("database gone");
  });
  r.BindHandler("/throw-int", [](Request&, Response&) { throw 42; });
  struct Case {
    std::string target;
    int status;
    std::string body, type;
  };
  const Case cases[] = {
      {"/html", 200, "  \n<!DOCTYPE html><html></html>", "text/html; charset=utf-8"},
      {"/para", 200, "<p>hi</p>", "text/html; charset=utf-8"},
      {"/text", 200, "<notatag", "text/plain; charset=utf-8"},
      {"/typed", 200, "<html>", "application/json; charset=UTF-8"},
      {"/exit", 200, "kept", "text/plain; charset=utf-8"},
      {"/throw", 500, "Internal Server Error", "text/plain; charset=utf-8"},
      {"/throw-int", 500, "Internal Server Error", "text/plain; charset=utf-8"},
      {"/nothing", 404, "", ""},
  };
  for (const auto& c : cases) {
    Request request = MakeRequest(c.target);
    Response response;
    server.Handle(request, response);
    EXPECT_EQ(response.Status(), c.status) << c.target;
    EXPECT_EQ(response.Body(), c.body) << c.target;
    EXPECT_EQ(response.Header("Content-Type"), c.type) << c.target;
    // No case may carry a Set-Cookie header, which checks that the one set before the throw was
    // discarded.
    EXPECT_EQ(response.Header("Set-Cookie"), "") << c.target;
  }
}

// Each case expects the message to contain the missing item's path: the site root, a static
// directory, or the certificate file once an HTTPS port is set.
TEST(Handle, PrepareNamesWhatIsMissing) {
  TempDir dir;
  dir.MakeDir("present");
  struct Case {
    std::string root, static_dir, cert;
    std::string expected;
  };
  const Case cases[] = {
      {dir.path() + "/absent", "", "", "site root directory \"" + dir.path() + "/absent\""},
      {dir.path() + "/present", dir.path() + "/nope", "", "\"" + dir.path() + "/nope\""},
      {dir.path() + "/present", "", dir.path() + "/cert.pem",
       "certificate file \"" + dir.path() + "/cert.pem\""},
  };
  for (const auto& c : cases) {
    Server server;
    auto& o = server.options();
    o.server_root = c.root;
    if (!c.static_dir.empty()) o.static_paths = {{"/template", c.static_dir}};
    if (!c.cert.empty()) {
      // Setting an HTTPS port makes Prepare look at the certificate and key, both of which point
      // at the absent cert.pem.
      o.https_port = 8443;
      o.cert_file = c.cert;
      o.key_file = c.cert;
    }
    std::string error = server.Prepare();
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  // A relative directory is found below the working directory.
  Server server;
  // The working directory is saved and restored around Prepare, because chdir changes it for the
  // whole test process.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // "/present" does not exist at the filesystem root, so Prepare finds it below the working
  // directory and writes the absolute path back into the options.
  server.options().server_root = "/present";
  std::string error = server.Prepare();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(server.options().server_root, dir.path() + "/present");
}

}  // namespace
}  // namespace vantry::http
