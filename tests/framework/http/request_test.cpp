/*
 * Tests how Request::Make turns a method, target, header list and body into a request. Covered are
 * the decoded path and raw query, cookies, urlencoded, multipart, JSON and XML bodies, the lookup
 * order of Get with its integer and string forms, and header lookup that ignores case. Each test
 * builds its request through the Make helper and reads back the accessors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/http/request.h"

namespace vantry::http {
namespace {

// Packs the four parts into a RequestInit; headers and body default to empty.
Request Make(std::string method, std::string target, HeaderList headers = {},
             std::string body = {}) {
  RequestInit init;
  init.method = std::move(method);
  init.target = std::move(target);
  init.headers = std::move(headers);
  init.body = std::move(body);
  return Request::Make(std::move(init));
}

TEST(Request, TargetBecomesNormalisedDecodedPathAndRawQuery) {
  struct Case {
    std::string target, path, query;
    bool malformed;
  };
  // Trailing and repeated slashes are removed, an empty target becomes /, the fragment is dropped
  // and an absolute URL keeps only its path and query. A broken escape or an encoded NUL in the
  // path marks the request malformed and leaves the path as /, while + in a path stays +.
  const Case cases[] = {
      {"/", "/", "", false},
      {"", "/", "", false},
      {"/post/", "/post", "", false},
      {"/post///", "/post", "", false},
      {"/post/x?slug=y&a=1", "/post/x", "slug=y&a=1", false},
      {"/a%20b/%E4%B8%AD", "/a b/中", "", false},
      {"/a+b", "/a+b", "", false},
      {"/x#frag", "/x", "", false},
      {"http://example.com/p/q?z=1", "/p/q", "z=1", false},
      {"/a%zz", "/", "", true},
      {"/a%2", "/", "", true},
      {"/a%00b", "/", "", true},
      {"/ok?bad=%zz", "/ok", "bad=%zz", false},  // a broken query escape is kept, not fatal
  };
  for (const auto& c : cases) {
    Request r = Make("GET", c.target);
    EXPECT_EQ(r.Path(), c.path) << c.target;
    EXPECT_EQ(r.RawQuery(), c.query) << c.target;
    EXPECT_EQ(!r.malformed().empty(), c.malformed) << c.target;
    // RequestURI returns the target as given in every case here, malformed ones included.
    EXPECT_EQ(r.RequestURI(), c.target);
  }
}

TEST(Request, CookiesFromEveryCookieHeaderFirstValueWins) {
  // Both the Cookie and cookie headers are read, and a is 1 because the first value wins. The
  // quotes around two are removed, c= gives an empty value, and the pairs with no name or no = are
  // skipped.
  Request r = Make("GET", "/", {{"Cookie", "a=1; b=\"two\";c=; =x; junk"}, {"cookie", "a=9; d=4"}});
  std::map<std::string, std::string, std::less<>> expected{
      {"a", "1"}, {"b", "two"}, {"c", ""}, {"d", "4"}};
  EXPECT_EQ(r.Cookies(), expected);
}

TEST(Request, UrlEncodedFormBody) {
  // The charset parameter does not stop the type from counting as a urlencoded form, and such a
  // body fills Form rather than BodyFields.
  Request r =
      Make("POST", "/", {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}},
           "name=a+b&tag=1&tag=2");
  EXPECT_EQ(r.Form().at("name"), (std::vector<std::string>{"a b"}));
  EXPECT_EQ(r.Form().at("tag"), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(r.BodyFields().empty());
  EXPECT_TRUE(r.BodyError().empty());
}

TEST(Request, MultipartFormFieldsButNotFiles) {
  // Parsing starts after the preamble. The title keeps its inner CRLF while the CRLF before the
  // next boundary is removed, the part with a filename stays out of Form, and the lower-case
  // header name still matches.
  const std::string body =
      "preamble\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
      "Hello\r\nWorld\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\n"
      "file bytes\r\n"
      "--XyZ\r\n"
      "content-disposition: form-data; name=\"empty\"\r\n\r\n"
      "\r\n"
      "--XyZ--\r\n";
  Request r = Make("POST", "/", {{"Content-Type", "multipart/form-data; boundary=\"XyZ\""}}, body);
  EXPECT_TRUE(r.BodyError().empty()) << r.BodyError();
  EXPECT_EQ(r.Form().at("title"), (std::vector<std::string>{"Hello\r\nWorld"}));
  EXPECT_EQ(r.Form().at("empty"), (std::vector<std::string>{""}));
  EXPECT_EQ(r.Form().count("upload"), 0u);

  // A body with no closing boundary, or a multipart type with no boundary parameter, leaves a
  // message in BodyError.
  Request broken = Make("POST", "/", {{"Content-Type", "multipart/form-data; boundary=XyZ"}},
                        "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end");
  EXPECT_FALSE(broken.BodyError().empty());
  Request no_boundary = Make("POST", "/", {{"Content-Type", "multipart/form-data"}}, body);
  EXPECT_FALSE(no_boundary.BodyError().empty());
}

TEST(Request, JsonObjectMembersBecomeTextFields) {
  // Strings lose their quotes, numbers and booleans keep their JSON text, null becomes empty, and
  // arrays and objects keep their compact JSON text.
  Request r = Make("POST", "/", {{"Content-Type", "application/json"}},
                   R"({"s":"text","i":10,"f":1.5,"b":true,"n":null,"a":[1,"x"],"o":{"k":2}})");
  auto field = [&](const char* name) { return r.BodyFields().at(name).front(); };
  EXPECT_EQ(field("s"), "text");
  EXPECT_EQ(field("i"), "10");
  EXPECT_EQ(field("f"), "1.5");
  EXPECT_EQ(field("b"), "true");
  EXPECT_EQ(field("n"), "");
  EXPECT_EQ(field("a"), R"([1,"x"])");
  EXPECT_EQ(field("o"), R"({"k":2})");

  // Recognised by its shape when the type is missing; errors are reported, not thrown.
  EXPECT_EQ(Make("POST", "/", {}, R"( {"k":"v"})").BodyFields().at("k").front(), "v");
  // A truncated object and a top-level array both leave BodyFields empty and set BodyError.
  for (std::string bad : {"{\"k\":", "[1,2]"}) {
    Request r2 = Make("POST", "/", {{"Content-Type", "application/json"}}, bad);
    EXPECT_TRUE(r2.BodyFields().empty()) << bad;
    EXPECT_FALSE(r2.BodyError().empty()) << bad;
  }
}

// A body of nothing but brackets used to overflow the stack of the server.
TEST(Request, DeeplyNestedJsonBodyIsAnErrorNotACrash) {
  // Run with and without a content type, since without one the body is recognised as JSON by its
  // shape. 200,000 nested brackets must give an error naming the limit of 1000.
  for (const char* type : {"application/json", ""}) {
    Request r = Make("POST", "/", {{"Content-Type", type}},
                     "{\"a\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}");
    EXPECT_TRUE(r.BodyFields().empty()) << type;
    EXPECT_THAT(r.BodyError(), ::testing::HasSubstr("deeper than 1000")) << type;
  }
  // 999 nested arrays stay under the limit. The field value is the whole array text, which
  // substr(5, size - 6) cuts from between {"a": and the closing }.
  const std::string ok = "{\"a\":" + std::string(999, '[') + std::string(999, ']') + "}";
  EXPECT_EQ(
      Make("POST", "/", {{"Content-Type", "application/json"}}, ok).BodyFields().at("a").front(),
      ok.substr(5, ok.size() - 6));
}

TEST(Request, FlatXmlChildrenBecomeTextFields) {
  // The declaration, the comment and the > inside an attribute are skipped. Entities and character
  // references are decoded, CDATA is kept raw, an empty element gives "", and a nested child keeps
  // its inner markup as text.
  Request r = Make("POST", "/", {{"Content-Type", "text/xml"}},
                   "<?xml version=\"1.0\"?>\n<!-- note -->\n<root a=\"x>y\">\n"
                   "  <slug>hello &amp; bye</slug>\n"
                   "  <code><![CDATA[<b>raw</b>]]></code>\n"
                   "  <n/>\n"
                   "  <nested><x>1</x></nested>\n"
                   "  <ch>&#20013;&#x6587;</ch>\n"
                   "</root>");
  EXPECT_TRUE(r.BodyError().empty()) << r.BodyError();
  auto field = [&](const char* name) { return r.BodyFields().at(name).front(); };
  EXPECT_EQ(field("slug"), "hello & bye");
  EXPECT_EQ(field("code"), "<b>raw</b>");
  EXPECT_EQ(field("n"), "");
  EXPECT_EQ(field("nested"), "<x>1</x>");
  EXPECT_EQ(field("ch"), "中文");

  // A mismatched closing tag sets BodyError.
  Request broken = Make("POST", "/", {{"Content-Type", "application/xml"}}, "<root><a>1</root>");
  EXPECT_FALSE(broken.BodyError().empty());
}

TEST(Request, RawBodyPairsReadAnyBodyAsPairs) {
  // RawBodyPairs splits any body into name=value pairs whatever its type, so x=2 is found after
  // the JSON text. A text/plain body fills RawBodyPairs but not Form.
  Request r = Make("POST", "/", {{"Content-Type", "application/json"}}, "{\"a\":1}&x=2");
  EXPECT_EQ(r.RawBodyPairs().at("x"), (std::vector<std::string>{"2"}));
  Request plain = Make("POST", "/", {{"Content-Type", "text/plain"}}, "k=v");
  EXPECT_EQ(plain.RawBodyPairs().at("k"), (std::vector<std::string>{"v"}));
  EXPECT_TRUE(plain.Form().empty());
}

TEST(Request, GetTakesFormThenBodyThenQueryThenRouteVariable) {
  struct Case {
    std::string content_type, body, query;
    bool route_var;
    std::optional<std::string> expected;
  };
  // Get looks in the urlencoded form, then the JSON or XML body fields, then the query, then the
  // route variables, and gives nullopt when none has the name. In the last row the route variable
  // is set but not reached.
  const Case cases[] = {
      {"application/x-www-form-urlencoded", "k=form", "k=query", true, "form"},
      {"application/json", R"({"k":"json"})", "k=query", true, "json"},
      {"text/xml", "<r><k>xml</k></r>", "k=query", true, "xml"},
      {"", "", "k=query", true, "query"},
      {"", "", "other=1", true, "route"},
      {"", "", "", false, std::nullopt},
      {"application/x-www-form-urlencoded", "other=1", "k=", true,
       ""},  // empty query value still wins
  };
  for (const auto& c : cases) {
    HeaderList headers;
    if (!c.content_type.empty()) headers.emplace_back("Content-Type", c.content_type);
    Request r = Make("POST", "/p?" + c.query, headers, c.body);
    if (c.route_var) r.SetRouteVar("k", "route");
    EXPECT_EQ(r.Get("k"), c.expected) << c.body << " | " << c.query;
  }
}

TEST(Request, GetIntAndGetStringDefaults) {
  // GetInt returns the default only for a missing name. 2.9 gives 2, while non-numeric, empty and
  // overflowing values give 0.
  Request r = Make("GET", "/?n=42&neg=-3&f=2.9&word=abc&blank=&big=99999999999999999999");
  EXPECT_EQ(r.GetInt("n", 1), 42);
  EXPECT_EQ(r.GetInt("neg", 1), -3);
  EXPECT_EQ(r.GetInt("f", 1), 2);
  EXPECT_EQ(r.GetInt("word", 1), 0);
  EXPECT_EQ(r.GetInt("blank", 1), 0);
  EXPECT_EQ(r.GetInt("big", 1), 0);
  EXPECT_EQ(r.GetInt("missing", 7), 7);
  EXPECT_EQ(r.GetString("missing", "dflt"), "dflt");
  EXPECT_EQ(r.GetString("word"), "abc");
}

TEST(Request, HeaderLookupIgnoresCase) {
  // Header matches without regard to case and returns the first of duplicate headers; a missing
  // header gives an empty string.
  Request r = Make("GET", "/", {{"X-Thing", "1"}, {"x-thing", "2"}, {"Host", "example.com:8080"}});
  EXPECT_EQ(r.Header("x-THING"), "1");
  EXPECT_EQ(r.Header("missing"), "");
  EXPECT_EQ(r.Host(), "example.com:8080");
}

}  // namespace
}  // namespace vantry::http
