/*
 * Tests the functions that TemplateFunctions registers for templates, calling each through a
 * name-keyed copy of the table with a list of Values. The fixture gives each test its own
 * temporary directory, captures error log lines, and fixes the host time zone at UTC+8 so that
 * time formatting is repeatable. Functions that depend on config read metaDataFormat from a
 * config.toml written into that directory and reloaded into the shared config store. TearDown
 * clears the store's search dirs and the log sink, which captures this fixture, so later tests see
 * neither.
 */
#include "boot/templatefunc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/config/config.h"
#include "framework/i18n/i18n.h"
#include "framework/log/log.h"
#include "framework/value/record.h"
#include "models/doc.h"

namespace vantry::boot {
namespace {

namespace fs = std::filesystem;

class TemplateFunctionsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a std::map so that Call can look names up with at, which throws on an unknown
    // name.
    for (auto& [name, fn] : TemplateFunctions()) functions_[name] = fn;
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(testing::TempDir()) / (std::string("templatefunc_") + info->name());
    // Removed first so that files left by an earlier run of the same test do not leak in.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log::Logger::Instance().SetStdout(false);
    log::Logger::Instance().SetSink([this](std::string_view line) {
      // Only lines containing "[ERRO]" are kept; tests compare the count to see whether a failure
      // was logged.
      if (line.find("[ERRO]") != std::string_view::npos) errors_.emplace_back(line);
    });
    // A host zone of UTC+8 without a zone database.
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    log::Logger::Instance().SetSink(nullptr);
    config::Store::Instance().SetSearchDirs({});
    fs::remove_all(dir_);
  }

  Value Call(const std::string& name, std::vector<Value> args) {
    // The args vector outlives the call, so the span over it stays valid while the function runs.
    return functions_.at(name)(std::span<const Value>(args));
  }
  std::string Text(const std::string& name, std::vector<Value> args) {
    return Call(name, std::move(args)).AsString();
  }
  void SetMetaDataFormat(const std::string& format) {
    // Truncates, so each call replaces the format rather than appending a second [app] table.
    std::ofstream(dir_ / "config.toml", std::ios::trunc)
        << "[app]\nmetaDataFormat = \"" << format << "\"\n";
    config::Store::Instance().SetSearchDirs({dir_.string()});
    config::Store::Instance().Reload();
  }

  std::map<std::string, Function> functions_;
  fs::path dir_;
  std::vector<std::string> errors_;
};

// Wraps each string as a Value in a List, used both for expected lists and for group input.
List Texts(std::vector<std::string> texts) {
  List out;
  for (auto& t : texts) out.emplace_back(t);
  return out;
}

TEST_F(TemplateFunctionsTest, AllFunctionsRegistered) {
  for (const char* name :
       {"arrayInt", "datetimeFormat", "strSplit", "strCountWords", "readtime", "group", "splitLast",
        "tohtml", "head", "head2str", "html2len", "translate", "isEmpty", "themepath"}) {
    EXPECT_TRUE(functions_.contains(name)) << name;
  }
}

TEST_F(TemplateFunctionsTest, ArrayInt) {
  EXPECT_EQ(Text("arrayInt", {List{1, 2, 3}}), "[1,2,3]");
  EXPECT_EQ(Text("arrayInt", {List{7}}), "[7]");
  EXPECT_EQ(Text("arrayInt", {List{}}), "[]");
  EXPECT_EQ(Text("arrayInt", {List{-4, 0}}), "[-4,0]");
}

TEST_F(TemplateFunctionsTest, DatetimeFormat) {
  struct Case {
    int64_t stamp;
    const char* format;
    const char* expected;
  };
  for (const Case& c : {
           // 1577836800 is 2020-01-01 00:00 UTC, shown as 08:00 in the UTC+8 zone; the same
           // instant given in milliseconds, microseconds or nanoseconds yields the same date, and
           // the nanosecond case shows 123 for u. Zero yields year 0001, a negative stamp is read
           // as seconds, and the ordinal suffix gives "1st" but "21th".
           Case{1577836800, "Y-m-d H:i:s", "2020-01-01 08:00:00"},
           Case{1577836800000, "Y-m-d", "2020-01-01"},                     // milliseconds
           Case{1577836800000000, "Y-m-d H:i", "2020-01-01 08:00"},        // microseconds
           Case{1577836800123456789, "H:i:s u", "08:00:00 123"},           // nanoseconds
           Case{0, "Y", "0001"}, Case{1577808000, "jS F", "1st January"},  // 2020-01-01 00:00 local
           Case{1579536000, "jS F", "21th January"},                       // 2020-01-21 00:00 local
           Case{-86400, "Y-m-d", "1969-12-31"},  // a day before 1970 UTC, read as seconds
       }) {
    EXPECT_EQ(Text("datetimeFormat", {Value(c.stamp), Value(c.format)}), c.expected) << c.stamp;
  }
}

TEST_F(TemplateFunctionsTest, StrSplitAndSplitLast) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> pieces;
    const char* last;
  };
  for (const Case& c : {
           Case{"a/b/c", "/", {"a", "b", "c"}, "c"},
           Case{"abc", "/", {"abc"}, "abc"},
           Case{"a,,b,", ",", {"a", "", "b", ""}, ""},
           Case{"", ",", {""}, ""},
           Case{"", "", {}, ""},
           Case{"\u4e2da", "", {"\u4e2d", "a"}, "a"},
           Case{"x\xff", "", {"x", "\xff"}, "\xff"},
           Case{"a::b", "::", {"a", "b"}, "b"},
       }) {
    EXPECT_EQ(Call("strSplit", {c.text, c.sep}), Value(Texts(c.pieces))) << c.text;
    EXPECT_EQ(Text("splitLast", {c.text, c.sep}), c.last) << c.text;
  }
}

TEST_F(TemplateFunctionsTest, CountsCharactersNotWords) {
  // Counts characters, not words: two CJK characters plus "abc" give 5, the space in "two words"
  // counts, and each stray byte counts as one.
  EXPECT_EQ(Call("strCountWords", {"\u4e2d\u6587abc"}).AsInt(), 5);
  EXPECT_EQ(Call("strCountWords", {"two words"}).AsInt(), 9);
  EXPECT_EQ(Call("strCountWords", {"\xff\xfe"}).AsInt(), 2);
  // These three cases fit a whole division of the character count by 200: 399 gives 1, 400 gives 2
  // and 199 gives 0.
  EXPECT_EQ(Call("readtime", {std::string(399, 'x')}).AsInt(), 1);
  EXPECT_EQ(Call("readtime", {std::string(400, 'x')}).AsInt(), 2);
  EXPECT_EQ(Call("readtime", {std::string(199, 'x')}).AsInt(), 0);
}

TEST_F(TemplateFunctionsTest, GroupDropsTheIncompleteTail) {
  const List ten = Texts({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  // Ten items in groups of 3 give three full groups; the tenth item is dropped because it cannot
  // fill a group.
  EXPECT_EQ(Call("group", {ten, 3}),
            Value(List{Texts({"0", "1", "2"}), Texts({"3", "4", "5"}), Texts({"6", "7", "8"})}));
  EXPECT_EQ(Call("group", {ten, 20}), Value(List{}));
  // A size larger than the list gives an empty list, and so does -3 on a two-item list, while 0
  // and -2 on ten items throw ValueError.
  EXPECT_EQ(Call("group", {Texts({"a", "b"}), -3}), Value(List{}));
  EXPECT_THROW(Call("group", {ten, 0}), ValueError);
  EXPECT_THROW(Call("group", {ten, -2}), ValueError);
}

TEST_F(TemplateFunctionsTest, ToHtmlUsesTheMarkdownRenderer) {
  // The heading attribute sets the id, and "1/2" and "(c)" become typographic characters.
  EXPECT_EQ(Text("tohtml", {"# T {#t}\n\n1/2 (c)"}), "<h1 id=\"t\">T</h1>\n<p>\u00bd \u00a9</p>\n");
}

TEST_F(TemplateFunctionsTest, HeadAndHead2Str) {
  struct Case {
    const char* format;
    const char* text;
    const char* key;
    const char* expected;
  };
  for (const Case& c : {
           // The parser follows metaDataFormat; the front matter may stand bare or between +++ or
           // --- lines, and the key is a dotted path in which a number indexes a list, so
           // "meta.list.1" gives "b".
           Case{"toml", "title = \"Tea\"", "title", "Tea"},
           Case{"toml", "+++\ntitle = \"Tea\"\n+++\n", "title", "Tea"},
           Case{"toml", "---\n[meta]\nsize = 3\n---", "meta.size", "3"},
           Case{"yaml", "---\ntitle: Tea\nmeta:\n  list: [a, b]\n---\n", "meta.list.1", "b"},
           Case{"yaml", "title: Tea\n", "missing", ""},
           Case{"", "title = \"Tea\"", "title", ""},
           Case{"ini", "title = \"Tea\"", "title", ""},
       }) {
    SetMetaDataFormat(c.format);
    EXPECT_EQ(Text("head2str", {c.text, c.key}), c.expected) << c.format << " " << c.text;
  }
  EXPECT_TRUE(errors_.empty());

  SetMetaDataFormat("toml");
  // head returns the whole parsed tree as a map rather than a single value.
  const Value tree = Call("head", {"+++\ntitle = \"Tea\"\n+++\n"});
  ASSERT_TRUE(tree.IsMap());
  EXPECT_EQ(tree.Find("title")->AsString(), "Tea");
}

TEST_F(TemplateFunctionsTest, HeadReadErrorIsLoggedAndGivesEmptyTree) {
  SetMetaDataFormat("yaml");
  // A parse failure gives an empty map and logs exactly one error; head2str on broken TOML logs
  // the second.
  EXPECT_EQ(Call("head", {"title: [open"}), Value(Map{}));
  EXPECT_EQ(errors_.size(), 1u);
  SetMetaDataFormat("toml");
  EXPECT_EQ(Text("head2str", {"title = ", "title"}), "");
  EXPECT_EQ(errors_.size(), 2u);
}

TEST_F(TemplateFunctionsTest, Html2LenCutsTheBodyText) {
  models::Doc d;
  d.BodyHtml = "<p>Hello <b>world</b></p>";
  const Value doc = RecordValue(d);
  // Tags are stripped from BodyHtml and the text is cut to the given count of characters; 0 gives
  // "", while -1 or a count past the end gives the whole text.
  EXPECT_EQ(Text("html2len", {doc, 7}), "Hello w");
  EXPECT_EQ(Text("html2len", {doc, 0}), "");
  EXPECT_EQ(Text("html2len", {doc, -1}), "Hello world");
  EXPECT_EQ(Text("html2len", {doc, 100}), "Hello world");
  d.BodyHtml = "<p>\u4f60\u597d\u4e16\u754c</p>";
  // The cut counts characters, so 2 keeps two CJK characters, not two bytes.
  EXPECT_EQ(Text("html2len", {RecordValue(d), 2}), "\u4f60\u597d");
}

TEST_F(TemplateFunctionsTest, TranslateReadsTheI18nDirectory) {
  fs::create_directories(dir_ / "i18n");
  std::ofstream(dir_ / "i18n" / "en.toml") << "hello = \"Hi\"\n";
  i18n::Catalog::Instance().SetSearchDirs({dir_.string()});
  // Each {#key} is replaced from i18n/<language>.toml and an unknown key stays as written; a bare
  // key is translated as a whole, and a language without a file leaves the text unchanged.
  EXPECT_EQ(Text("translate", {"{#hello}, {#missing}", "en"}), "Hi, {#missing}");
  EXPECT_EQ(Text("translate", {"hello", "en"}), "Hi");
  EXPECT_EQ(Text("translate", {"{#hello}", "fr"}), "{#hello}");
  // Restores the shared catalog so that later tests do not read this temporary directory.
  i18n::Catalog::Instance().SetSearchDirs(i18n::DefaultSearchDirs());
}

TEST_F(TemplateFunctionsTest, IsEmpty) {
  struct Case {
    std::string text;
    bool empty;
  };
  // ASCII whitespace, including vertical tab, form feed and an embedded NUL, counts as empty,
  // while "0", text between spaces and the no-break space do not.
  for (const Case& c : {Case{" \t", true}, Case{"", true}, Case{"0", false},
                        Case{std::string("\r\n\v\f\0 ", 6), true}, Case{"\xef\xbf\xbd \xff", true},
                        Case{" a ", false}, Case{"\u00a0", false}}) {
    EXPECT_EQ(Call("isEmpty", {c.text}).AsBool(), c.empty) << c.text;
  }
}

TEST_F(TemplateFunctionsTest, ThemepathAnswersItsArgument) {
  EXPECT_EQ(Text("themepath", {"img/logo.png"}), "img/logo.png");
}

TEST_F(TemplateFunctionsTest, WrongArgumentsFailTheCall) {
  struct Case {
    const char* name;
    std::vector<Value> args;
  };
  const Value no_doc = Value(Map{});
  // Each case passes a wrong argument type, a wrong element type or a wrong argument count, and
  // each must throw ValueError rather than return a value.
  for (const Case& c : {
           Case{"arrayInt", {"1,2"}},
           Case{"arrayInt", {List{1, "2"}}},
           Case{"arrayInt", {}},
           Case{"datetimeFormat", {"1577836800", "Y"}},
           Case{"datetimeFormat", {1577836800}},
           Case{"strSplit", {"a", 1}},
           Case{"strCountWords", {3}},
           Case{"readtime", {Value()}},
           Case{"group", {"a,b", 1}},
           Case{"splitLast", {"a"}},
           Case{"tohtml", {List{}}},
           Case{"head", {1}},
           Case{"head2str", {"a"}},
           Case{"html2len", {no_doc, 3}},
           Case{"html2len", {"<p>x</p>", 3}},
           Case{"translate", {"x"}},
           Case{"isEmpty", {false}},
           Case{"themepath", {"a", "b"}},
       }) {
    EXPECT_THROW(Call(c.name, c.args), ValueError) << c.name;
  }
}

}  // namespace
}  // namespace vantry::boot
