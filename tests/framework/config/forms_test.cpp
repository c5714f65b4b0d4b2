// Recognition of a document's form from its content, and the parsers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/config/config.h"

namespace vantry::config {
namespace {

// `DetectForm` looks only at the text. The cases pin down which form wins when a document could
// pass for more than one.
TEST(FormsTest, RecognisedFromContentInOrder) {
  struct Case {
    std::string name;
    std::string text;
    Form want;
  };
  // The byte-order mark is skipped before the JSON check. YAML needs some line of the form `name:
  // value`, so a lone `books:` followed by a list item is Unknown. A colon inside a quoted TOML
  // value does not count. INI and TOML are told apart by the presence of a double quote. A single
  // key line with no section header is TOML, never INI. Empty text is Unknown.
  const std::vector<Case> cases = {
      {"json object", R"({"setting": {"httpPort": 8080}})", Form::Json},
      {"json after bom", "\xEF\xBB\xBF{\"a\": 1}", Form::Json},
      {"xml", "<config>\n  <setting>1</setting>\n</config>\n", Form::Xml},
      {"yaml", "setting:\n  httpPort: 8080\n", Form::Yaml},
      {"yaml on a later line", "# comment\nsetting:\n  httpPort: 8080\n", Form::Yaml},
      {"a name with a colon and nothing after is not yaml", "books:\n  - a\n", Form::Unknown},
      {"ini: no double quote", "[setting]\nhttpPort = 8080\n", Form::Ini},
      {"ini with indented keys", "[setting]\n  httpPort=8080\n", Form::Ini},
      {"toml: a quoted value", "[setting]\nhttpPort = 8080\ntitle = \"Blog\"\n", Form::Toml},
      {"toml: colon inside a value is not yaml",
       "[api]\nloginUrl = \"http://127.0.0.1:8080/apidoc/login\"\n", Form::Toml},
      {"toml: a single line is never ini", "httpPort = 8080", Form::Toml},
      {"plain words", "just some words\n", Form::Unknown},
      {"empty", "", Form::Unknown},
  };
  // Each failure is labelled with its case name, so one broken rule is easy to find among the
  // rest.
  for (const auto& c : cases) EXPECT_EQ(DetectForm(c.text), c.want) << c.name;
}

// The same settings written in each supported form read back the same.
TEST(FormsTest, EachFormParsesToTheSameTree) {
  // The same four settings appear in each syntax. INI values are bare, so 8080 and off arrive as
  // text and must still convert. The dotted INI section `[api.appkey]` must nest like the JSON
  // object. The non-ASCII title checks that UTF-8 bytes pass through unchanged.
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"json", R"({"setting": {"httpPort": 8080, "debug": "off"},
                  "app": {"title": "博客"}, "api": {"appkey": {"k1": "s1"}}})"},
      {"yaml",
       "setting:\n  httpPort: 8080\n  debug: off\napp:\n  title: 博客\n"
       "api:\n  appkey:\n    k1: s1\n"},
      {"ini",
       "; comment\n[setting]\nhttpPort = 8080\ndebug = off\n[app]\ntitle = 博客\n"
       "[api.appkey]\nk1 = s1\n"},
      {"toml",
       "[setting]\nhttpPort = 8080\ndebug = \"off\"\n[app]\ntitle = \"博客\"\n"
       "[api.appkey]\nk1 = \"s1\"\n"},
  };
  for (const auto& [form, text] : documents) {
    std::string error;
    // `ParseDocument` detects the form itself and fills `error` when it returns nothing.
    const std::optional<Value> tree = ParseDocument(text, &error);
    ASSERT_TRUE(tree.has_value()) << form << ": " << error;
    const Value* port = Lookup(*tree, "setting.httpPort");
    const Value* debug = Lookup(*tree, "setting.debug");
    const Value* title = Lookup(*tree, "app.title");
    const Value* secret = Lookup(*tree, "api.appkey.k1");
    // This is asserted before the dereferences below, so a missing path stops the case instead of
    // crashing.
    ASSERT_TRUE(port && debug && title && secret) << form;
    EXPECT_EQ(ToInt(*port), 8080) << form;
    // "off" is false both as quoted text and as a bare YAML word.
    EXPECT_FALSE(ToBool(*debug)) << form;
    EXPECT_EQ(ToText(*title), "博客") << form;
    EXPECT_EQ(ToText(*secret), "s1") << form;
  }
}

TEST(FormsTest, ScalarTypesOfYamlAndToml) {
  // In this YAML reader, a bare `off` stays a string (checked below) rather than becoming a
  // boolean. `~` is null, and a quoted "12" stays a string.
  const auto yaml = ParseYaml("i: 12\nf: 1.5\nb: true\nq: \"12\"\nn: ~\ns: off\nl: [1, x]\n");
  ASSERT_TRUE(yaml);
  EXPECT_TRUE(Lookup(*yaml, "i")->IsInt());
  EXPECT_TRUE(Lookup(*yaml, "f")->IsFloat());
  EXPECT_TRUE(Lookup(*yaml, "b")->IsBool());
  EXPECT_TRUE(Lookup(*yaml, "q")->IsString());
  EXPECT_TRUE(Lookup(*yaml, "n")->IsNull());
  EXPECT_EQ(Lookup(*yaml, "s")->AsString(), "off");
  // A numeric path segment indexes a list from zero, so "l.1" is the second element, "x". `ToText`
  // turns it into text.
  EXPECT_EQ(ToText(*Lookup(*yaml, "l.1")), "x");

  // A TOML date-time is kept and printed back in its written form. "a.1" reaches the second array
  // element, 2.
  const auto toml = ParseToml("d = 1979-05-27T07:32:00Z\nf = 2.5\na = [1, 2]\n[t]\nb = false\n");
  ASSERT_TRUE(toml);
  EXPECT_EQ(ToText(*Lookup(*toml, "d")), "1979-05-27T07:32:00Z");
  EXPECT_TRUE(Lookup(*toml, "f")->IsFloat());
  EXPECT_EQ(ToInt(*Lookup(*toml, "a.1")), 2);
  EXPECT_TRUE(Lookup(*toml, "t.b")->IsBool());
}

TEST(FormsTest, BrokenDocumentsExplainWhy) {
  struct Case {
    std::string name;
    std::string text;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"toml", "[setting]\ntitle = \"unterminated\n", "line 2"},
      {"yaml", "books: [a, b\n", "line 2"},
      {"ini", "[setting\nhttpPort = 8080\n", "line 1"},
      {"ini value as section", "[a]\nb = 1\n[a.b]\nc = 2\n", "line 3"},
      {"xml is not supported", "<c>\n<a>1</a>\n</c>", "XML"},
      {"unknown", "hello world", "none of"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A failure must give both an empty result and an explaining message.
    EXPECT_FALSE(ParseDocument(c.text, &error).has_value()) << c.name;
    EXPECT_THAT(error, ::testing::HasSubstr(c.error_part)) << c.name;
  }
}

}  // namespace
}  // namespace vantry::config
