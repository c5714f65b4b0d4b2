/*
 * Checks that a rejected binding throws BindError naming the bad pattern or the earlier binding it
 * clashes with, and that object and controller bindings expand into lower-case routes listed by
 * RouteTable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/http/server.h"

namespace vantry::http {
namespace {

using ::testing::HasSubstr;

Handler Noop() {
  return [](Request&, Response&) {};
}

TEST(Router, BindErrorsNameThePatternAndTheFirstBinding) {
  struct Case {
    std::string pattern;
    std::string message_part;
  };
  // Each case is bound after the three bindings in the loop and must throw, with a message that
  // contains the given part.
  const Case cases[] = {
      {"", "empty"},
      {"webhook", "\"webhook\""},
      {"/post", "router.cpp:10"},                      // same pattern as the first binding
      {"/post/", "router.cpp:10"},                     // trailing "/" makes no difference
      {"/categories/:other", "/categories/:keyword"},  // same shape, other variable name
      {"/", "BindObject(\"/\").Index"},
      {"/a/*rest/b", "last segment"},
      {"/a/{x", "unbalanced"},
  };
  // A fresh Router per case keeps one case's successful bind from affecting the next case.
  for (const auto& c : cases) {
    Router router;
    router.BindHandler("/post", Noop(), "router.cpp:10");
    router.BindHandler("/categories/:keyword", Noop(), "router.cpp:11");
    router.BindObject("/", {{"Index", Noop()}}, "Index");
    try {
      router.BindHandler(c.pattern, Noop());
      ADD_FAILURE() << "no error for \"" << c.pattern << "\"";
    } catch (const BindError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message_part)) << c.pattern;
    }
  }
}

TEST(Router, ObjectAndControllerOperationsBecomeLowerCaseRoutes) {
  Router router;
  // Hidden is not in the list and Album has no handler, so neither becomes a route; Index yields
  // both "/index" and the bare "/".
  router.BindObject(
      "/", {{"Index", Noop()}, {"Post", Noop()}, {"Categories", Noop()}, {"Hidden", Noop()}},
      "Index, Post,Categories,Album");
  router.BindObject("/api/:version/:module/:action", {{"Index", Noop()}}, "Index");
  // No list is given, yet Init and Shut get no route, and the bare route drops the trailing "/" of
  // "/apidoc/".
  router.BindController("/apidoc/", {{"Index", Noop()},
                                     {"LoginHandle", Noop()},
                                     {"SDay", Noop()},
                                     {"Init", Noop()},
                                     {"Shut", Noop()}});
  auto table = router.RouteTable();
  std::vector<std::string> patterns;
  for (const auto& line : table) {
    // Keeps the first two space-separated words, the method and the pattern: "ALL /post x" becomes
    // "ALL /post".
    std::string rest = line.substr(line.find(' ') + 1);
    patterns.push_back(line.substr(0, line.find(' ')) + " " + rest.substr(0, rest.find(' ')));
  }
  EXPECT_THAT(patterns, ::testing::UnorderedElementsAre(
                            "ALL /index", "ALL /", "ALL /post", "ALL /categories",
                            "ALL /api/:version/:module/:action/index",
                            "ALL /api/:version/:module/:action", "ALL /apidoc/index", "ALL /apidoc",
                            "ALL /apidoc/loginhandle", "ALL /apidoc/sday"));
}

}  // namespace
}  // namespace vantry::http
