/*
 * Tests which request sources an action reads for a parameter. The action's Verbs text chooses the
 * sources, not the HTTP method, and both a single read and filling a record are checked. It then
 * covers the merged read and the token, integer and client address helpers. Requests come from the
 * shared API fixtures, and route variables are set on them afterwards.
 */
#include "api/base/requestsource.h"

#include <gtest/gtest.h>

#include "../../fixtures/api/api_request.h"
#include "api/base/baseapi.h"

namespace vantry::api::base {
namespace {

using testing::ApiRequestSpec;
using testing::MakeApiRequest;
using testing::Target;

struct SlugParam {
  std::string Slug;
  static const RecordType& Type() {
    static const RecordType type = RecordBuilder<SlugParam>("SlugParam")
                                       .Field("Slug", &SlugParam::Slug, R"(params:"slug")")
                                       .Build();
    return type;
  }
};

// What an action with `verbs` reads as "slug": by a single read (GetParamString),
// and by filling a record (SetParam).
struct Reads {
  std::string single;
  std::string filled;
};

Reads ReadSlug(const http::Request& request, std::string verbs) {
  BaseApi action;
  action.New();
  action.Verbs = std::move(verbs);
  action.SetRequest(&request);
  AnyRecord record = AnyRecord::Make<SlugParam>();
  action.SetParam(record);
  // Both reads come from one action, so every case also checks that GetParamString and SetParam
  // agree.
  return {action.GetParamString("slug"), record.As<SlugParam>()->Slug};
}

TEST(VerbsRuleTest, VerbsChooseTheSourcesNotTheMethod) {
  ApiRequestSpec query_only = Target("/x?slug=q");
  ApiRequestSpec form_only = Target("/x").Form("slug=f");
  ApiRequestSpec both = Target("/x?slug=q").Form("slug=f");
  ApiRequestSpec text_body = Target("/x").Post("slug=r", "text/plain");
  ApiRequestSpec json_body = Target("/x?slug=q").Post(R"({"slug":"j"})", "application/json");
  ApiRequestSpec route_only = Target("/x");
  ApiRequestSpec route_and_query = Target("/x?slug=q");
  struct Case {
    std::string name;
    ApiRequestSpec spec;
    std::string route_slug;
    std::string verbs;
    Reads want;
  } cases[] = {
      {"query, get,post", query_only, "", "get,post", {"q", "q"}},
      {"query, get", query_only, "", "get", {"q", "q"}},
      {"query, post: not read", query_only, "", "post", {"", ""}},
      {"query, neither", query_only, "", "put", {"", ""}},
      {"form, get: falls back to the body", form_only, "", "get", {"f", "f"}},
      {"form, post", form_only, "", "post", {"f", "f"}},
      {"form and query, get,post: form first", both, "", "get,post", {"f", "f"}},
      {"form and query, get: query first", both, "", "get", {"q", "q"}},
      {"form and query, post", both, "", "post", {"f", "f"}},
      {"raw body pairs, post", text_body, "", "post", {"r", "r"}},
      {"json body over query", json_body, "", "get,post", {"j", "j"}},
      {"route part, get,post", route_only, "route", "get,post", {"route", "route"}},
      {"route part, get: not a source", route_only, "route", "get", {"", ""}},
      {"query overrides the route", route_and_query, "route", "get,post", {"q", "q"}},
      {"verbs are case-sensitive", query_only, "", "GET,POST", {"", ""}},
  };
  // "get" reads the query and falls back to the body, while "post" reads only the body. With both,
  // the form or a JSON body wins over the query. A text/plain body is read as pairs. Route
  // variables count under "get,post" but not "get" alone, and lose to the query. Verbs naming no
  // source, or written in capitals, read nothing.
  for (const auto& c : cases) {
    http::Request request = MakeApiRequest(c.spec);
    if (!c.route_slug.empty()) request.SetRouteVar("slug", c.route_slug);
    Reads got = ReadSlug(request, c.verbs);
    EXPECT_EQ(got.single, c.want.single) << c.name;
    EXPECT_EQ(got.filled, c.want.filled) << c.name;
  }
}

TEST(VerbsRuleTest, MergedReadLayersRouteQueryFormBody) {
  http::Request request = MakeApiRequest(Target("/x?a=query&b=query").Form("b=form&c=form"));
  request.SetRouteVar("a", "route");
  request.SetRouteVar("d", "route");
  ParamMap want{{"a", "query"}, {"b", "form"}, {"c", "form"}, {"d", "route"}};
  // Later layers override earlier ones. a is taken from the query over the route, b from the form
  // over the query, and c and d each exist in one layer only.
  EXPECT_EQ(ReadAllParams(request, Sources::All), want);
}

TEST(BaseApiTest, TokenAndIntegerParameters) {
  http::Request request = MakeApiRequest(Target("/x?token=abc&n=12&hex=0x10&neg=-4&word=x"));
  BaseApi action;
  action.New();
  action.SetRequest(&request);
  EXPECT_EQ(action.GetToken(), "abc");
  EXPECT_EQ(action.GetParamInt("n", 5), 12);
  EXPECT_EQ(action.GetParamInt("neg", 5), -4);
  // Unlike ParseIntParam, GetParamInt refuses "0x10". A hex, non-numeric or absent value gives the
  // default.
  EXPECT_EQ(action.GetParamInt("hex", 5), 5);
  EXPECT_EQ(action.GetParamInt("word", 5), 5);
  EXPECT_EQ(action.GetParamInt("absent", 5), 5);

  // GetToken follows the same verbs rule, so verbs naming no source hide the token.
  action.Verbs = "none";
  EXPECT_EQ(action.GetToken(), "");
}

TEST(BaseApiTest, RealIpPrefersTheParameterThenTheHeaderThenThePeer) {
  struct Case {
    std::string target;
    std::string real_ip;  // empty: no header
    std::string peer;
    std::string want;
  } cases[] = {
      {"/x?clientIP=10.0.0.9", "10.0.0.2", "127.0.0.1:5000", "10.0.0.9"},
      {"/x?clientIP=", "10.0.0.2", "127.0.0.1:5000", "10.0.0.2"},
      {"/x", "", "192.168.1.4:5000", "192.168.1.4"},
      {"/x", "", "[::1]:5000", "::1"},
  };
  // An empty clientIP counts as absent and falls through to X-Real-IP. Without that header, the
  // peer address is used with its port and IPv6 brackets removed.
  for (const auto& c : cases) {
    ApiRequestSpec spec = Target(c.target).From(c.peer);
    if (!c.real_ip.empty()) spec.Header("X-Real-IP", c.real_ip);
    http::Request request = MakeApiRequest(spec);
    BaseApi action;
    action.New();
    action.Verbs = "post";  // "clientIP" is read from every source whatever the verbs
    action.SetRequest(&request);
    EXPECT_EQ(action.GetRealIp(), c.want) << c.target << " " << c.peer;
  }
}

}  // namespace
}  // namespace vantry::api::base
