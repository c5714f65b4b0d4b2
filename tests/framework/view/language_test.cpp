// The constructs of the template language and how values print.
#include <gtest/gtest.h>

#include "test_data.h"

namespace vantry::view::testing {
namespace {

// name identifies a case in failure messages, next to the template text.
struct Case {
  const char* name;
  const char* tpl;
  const char* want;
};

void RunCases(std::span<const Case> cases) {
  Engine engine;
  for (const Case& c : cases) {
    EXPECT_EQ(Render(engine, c.tpl), c.want) << c.name << ": " << c.tpl;
  }
}

TEST(LanguageTest, TextDelimitersTrimMarkersAndComments) {
  // Only "${" opens an action, so a lone $, braces, {x} and $x stay text. A trim marker needs a
  // blank after the dash; "${-3}" is the number -3. A comment or a string may hold "}" without
  // ending the action.
  const Case cases[] = {
      {"text outside actions is copied", "a { } $ {x} $x ${\"\"}z", "a { } $ {x} $x z"},
      {"css and scripts keep their braces", "p{color:red}${.n}", "p{color:red}3"},
      {"action", "a ${ .title } b", "a Hello b"},
      {"left trim", "a \n\t ${- .title} b", "aHello b"},
      {"right trim", "a ${.title -} \n b", "a Hellob"},
      {"both trims", "x  ${- .n -}  y", "x3y"},
      {"dash without blank is a number", "${-3}", "-3"},
      {"comment", "a${/* note */}b", "ab"},
      {"comment with trims", "a  ${- /* note */ -}  b", "ab"},
      {"comment may hold the right delimiter", "${/* a } b */}ok", "ok"},
      {"action across lines", "${ .title\n }", "Hello"},
      {"right delimiter inside a string", "${\"}\"}", "}"},
  };
  RunCases(cases);
}

TEST(LanguageTest, FieldsKeysAndMethods) {
  // A piped value becomes the last argument, so 3 | .post.Summary calls Summary 3 and gives "Tea".
  // A missing key, and any field of it, print "<no value>", whereas a present nil prints "<nil>".
  const Case cases[] = {
      {"map key", "${.title}", "Hello"},
      {"chained keys", "${.nested.inner.x}", "deep"},
      {"root data", "${with .nested}${$.title}${end}", "Hello"},
      {"parenthesized pipeline then field", "${(.nested).inner.x}", "deep"},
      {"record fields", "${.post.Title}/${.post.Views}", "Tea time/7"},
      {"record method with argument", "${.post.Summary 3}", "Tea"},
      {"piped value is the last argument", "${3 | .post.Summary}", "Tea"},
      {"time field prints Y-m-d H:i:s", "${.post.CreatedAt}", "2019-12-10 07:22:26"},
      {"time Format", "${.post.CreatedAt.Format \"d/m/Y\"}", "10/12/2019"},
      {"time Timestamp", "${.when.Timestamp}", "1575962546"},
      {"time IsZero", "${.when.IsZero} ${.never.IsZero}", "false true"},
      {"absent time prints empty", "[${.never}]", "[]"},
      {"ordered map key", "${index .years 2019}", "y19"},
      {"variable with fields", "${$p := .post}${$p.Title}", "Tea time"},
      {"missing key", "${.nope}", "<no value>"},
      {"field of a missing key", "${.nope.deeper}", "<no value>"},
      {"nil value", "${.nil}", "<nil>"},
  };
  RunCases(cases);
}

TEST(LanguageTest, Literals) {
  // A leading 0 means octal, so 017 is 15. Underscores separate digits, and character literals are
  // their code points: '世' is 19990. "\101" is an octal escape for A. The last case covers the
  // full 64-bit signed range.
  const Case cases[] = {
      {"decimal, hex, octal, binary, separators",
       "${42} ${0x1F} ${0X1f} ${0o17} ${017} ${0b101} ${1_000_000} ${0x_FF}",
       "42 31 31 15 15 5 1000000 255"},
      {"signs", "${-5} ${+5} ${-0x10}", "-5 5 -16"},
      {"floats", "${1.5} ${.5} ${1.} ${1e3} ${1.5e-3} ${2E2}", "1.5 0.5 1 1000 0.0015 200"},
      {"hex floats", "${0x1p-2} ${0x1.8p1} ${-0x1P4}", "0.25 3 -16"},
      {"characters are their code", "${'a'} ${'\\n'} ${'世'} ${'\\x41'} ${'\\u00e9'} ${'\\''}",
       "97 10 19990 65 233 39"},
      {"string escapes", "${\"a\\tb\\\"c\\\\d\\u4e16\\x41\\101\"}", "a\tb\"c\\d世AA"},
      {"raw string", "${`raw\\n \"x\"`}", "raw\\n \"x\""},
      {"booleans", "${true} ${false}", "true false"},
      {"largest and smallest integers", "${9223372036854775807} ${-9223372036854775808}",
       "9223372036854775807 -9223372036854775808"},
  };
  RunCases(cases);
}

TEST(LanguageTest, VariablesAndScopes) {
  // := declares and = assigns to the nearest existing variable. A declaration inside a block
  // shadows only until its end, giving "21". A variable declared in an if condition is still in
  // scope in its else, and $ stays the template's data inside range.
  const Case cases[] = {
      {"declare", "${$x := .title}${$x}", "Hello"},
      {"declaring prints nothing", "[${$x := 1}]", "[]"},
      {"assign", "${$x := 1}${$x = 2}${$x}", "2"},
      {"assignment inside a block reaches the outer variable",
       "${$x := 1}${if true}${$x = 2}${end}${$x}", "2"},
      {"declaration inside a block shadows until end",
       "${$x := 1}${if true}${$x := 2}${$x}${end}${$x}", "21"},
      {"variable declared in if is seen in else", "${if $v := .zero}a${else}${$v}${end}", "0"},
      {"with declaration", "${with $x := .title}${$x}${.}${end}", "HelloHello"},
      {"dollar is the data of the template", "${range .strs}${$.n}${end}", "333"},
      {"parenthesized declaration", "${($x := 5)} ${$x}", "5 5"},
  };
  RunCases(cases);
}

TEST(LanguageTest, Pipelines) {
  // "a" | printf "%s-%s" "b" runs as printf "%s-%s" "b" "a", giving "b-a". .n is 3, so printf
  // gives "3!" and len of that is 2.
  const Case cases[] = {
      {"function gets the piped value last", "${\"a\" | printf \"%s-%s\" \"b\"}", "b-a"},
      {"chain of three", "${.n | printf \"%d!\" | len}", "2"},
      {"parentheses group", "${printf \"%d items\" (len .strs)}", "3 items"},
      {"method in the middle of a chain", "${.post.CreatedAt.Format \"Y\" | printf \"<%s>\"}",
       "<2019>"},
      {"niladic function as argument", "${print (len .strs) true}", "3 true"},
  };
  RunCases(cases);
}

TEST(LanguageTest, IfElseIfElse) {
  const Case cases[] = {
      {"if true", "${if .yes}y${end}", "y"},
      {"if false with else", "${if .no}y${else}n${end}", "n"},
      {"else if", "${if .zero}a${else if .n}b${else}c${end}", "b"},
      {"else if chain falls through", "${if .zero}a${else if .no}b${else if .nil}c${else}d${end}",
       "d"},
      {"nested", "${if .yes}${if .no}x${else}y${end}${end}", "y"},
  };
  RunCases(cases);
}

TEST(LanguageTest, TruthOfValues) {
  struct TruthCase {
    const char* name;
    // Holds a Value built directly, so cases can cover a nil record and an absent time that
    // template literals cannot express.
    Value v;
    bool want;
  } cases[] = {
      {"false", Value(false), false},
      {"zero", Value(0), false},
      {"zero float", Value(0.0), false},
      {"nil", Value(), false},
      {"empty text", Value(""), false},
      {"empty list", Value(List{}), false},
      {"empty map", Value(Map{}), false},
      {"absent time", Value(Time{}), false},
      {"nil record", RecordValue<Post>(std::shared_ptr<const Post>()), false},
      {"true", Value(true), true},
      {"negative", Value(-1), true},
      {"text", Value("0"), true},
      {"list", Value(List{Value(0)}), true},
      {"map", Value(Map{{"k", Value()}}), true},
      {"time", Value(Time::FromUtc(2020, 1, 1)), true},
      {"record", RecordValue(Post{}), true},
  };
  Engine engine;
  for (const auto& c : cases) {
    Value data(Map{{"v", c.v}});
    // Each value goes through both if and with, so the two constructs must share one truth rule.
    // An empty or zero value is false, while "0", a list holding a zero and a map holding a nil
    // are true.
    EXPECT_EQ(Render(engine, "${if .v}T${else}F${end}", data), c.want ? "T" : "F") << c.name;
    EXPECT_EQ(Render(engine, "${with .v}T${else}F${end}", data), c.want ? "T" : "F") << c.name;
  }
  // A key absent from the data is false as well.
  EXPECT_EQ(Render(engine, "${if .missing}T${else}F${end}"), "F");
}

TEST(LanguageTest, Range) {
  // Plain maps range in sorted key order, while .years keeps its own order, 2024 before 2019.
  // range n runs 0 to n-1. An empty list, nil, a missing key and 0 all take else. break and
  // continue affect only the innermost range. Assigning with = leaves the last index and value, 2
  // and c.
  const Case cases[] = {
      {"list", "${range .strs}${.}${end}", "abc"},
      {"list with element variable", "${range $v := .strs}${$v}${end}", "abc"},
      {"list with index and element", "${range $i, $v := .strs}${$i}=${$v} ${end}", "0=a 1=b 2=c "},
      {"map in key order", "${range $k, $v := .m}${$k}=${$v},${end}", "a=1,b=2,"},
      {"map values", "${range .m}${.}${end}", "12"},
      {"ordered map in its own order", "${range $k, $v := .years}${$k}:${$v} ${end}",
       "2024:y24 2019:y19 "},
      {"integer", "${range 3}${.}${end}", "012"},
      {"integer with variable", "${range $i := 3}${$i}${end}", "012"},
      {"else for an empty list", "${range .empty}x${else}none${end}", "none"},
      {"else for nil", "${range .nil}x${else}none${end}", "none"},
      {"else for a missing key", "${range .missing}x${else}none${end}", "none"},
      {"else for zero", "${range 0}x${else}none${end}", "none"},
      {"break", "${range .strs}${if eq . \"b\"}${break}${end}${.}${end}", "a"},
      {"continue", "${range .strs}${if eq . \"b\"}${continue}${end}${.}${end}", "ac"},
      {"break ends only the inner range",
       "${range $o := 2}${range $.strs}${if eq . \"b\"}${break}${end}${$o}${.}${end}${end}",
       "0a1a"},
      {"variables of the body end with each iteration", "${range .strs}${$x := .}${$x}${end}",
       "abc"},
      {"assigning range variables", "${$i := 0}${$v := 0}${range $i, $v = .strs}${end}${$i}${$v}",
       "2c"},
  };
  RunCases(cases);
}

TEST(LanguageTest, WithElseWith) {
  // with sets dot only when its value is true; else with tries the next value, and else runs when
  // none is true.
  const Case cases[] = {
      {"with sets dot", "${with .nested.inner}${.x}${end}", "deep"},
      {"with else", "${with .nope}x${else}none${end}", "none"},
      {"else with", "${with .no}x${else with .n}${.}${end}", "3"},
      {"else with falls to else", "${with .no}x${else with .zero}y${else}z${end}", "z"},
  };
  RunCases(cases);
}

TEST(LanguageTest, DefineTemplateBlock) {
  // A definition is visible to calls that come before it. A template called without data has no
  // dot and sees only its own $. block defines a template and runs it at once. A definition
  // holding only blanks does not replace an earlier one with content.
  const Case cases[] = {
      {"define and call", "${define \"t1\"}[${.}]${end}${template \"t1\" .title}", "[Hello]"},
      {"call before the definition", "${template \"t1\" .n}${define \"t1\"}<${.}>${end}", "<3>"},
      {"without data dot has no value", "${define \"t1\"}[${.}]${end}${template \"t1\"}",
       "[<no value>]"},
      {"templates do not see the caller's variables",
       "${define \"t1\"}${$}${end}${$x := 1}${template \"t1\" \"own\"}", "own"},
      {"block defines and calls", "${block \"b\" .n}(${.})${end}", "(3)"},
      {"recursion over a list",
       "${define \"r\"}${if .}${index . 0}${template \"r\" (slice . 1)}${end}${end}"
       "${template \"r\" .strs}",
       "abc"},
      {"an empty definition does not replace a full one",
       "${define \"x\"}full${end}${define \"x\"}  ${end}${template \"x\"}", "full"},
  };
  RunCases(cases);
}

TEST(LanguageTest, HowValuesPrint) {
  // Floats print in their shortest form and switch to an exponent at 1e21 and for 1.5e-7. index of
  // a missing map key gives nil, while field access gives "<no value>". Text is written without
  // HTML escaping.
  const Case cases[] = {
      {"integer", "${.n}", "3"},
      {"float shortest", "${.f} ${0.1} ${100000000.0} ${1e21} ${1.5e-7}",
       "1.5 0.1 100000000 1e+21 1.5e-07"},
      {"boolean", "${.yes}", "true"},
      {"nil", "${.nil}", "<nil>"},
      {"missing key", "${.missing}", "<no value>"},
      {"index of a missing key is nil", "${index .m \"zz\"}", "<nil>"},
      {"time", "${.when}", "2019-12-10 07:22:26"},
      {"list", "${.list}", "[1 two 3.5]"},
      {"map in key order", "${.m}", "map[a:1 b:2]"},
      {"ordered map", "${.years}", "map[2024:y24 2019:y19]"},
      {"no HTML escaping", "${\"<b>&amp;</b>\"}", "<b>&amp;</b>"},
  };
  RunCases(cases);
}

}  // namespace
}  // namespace vantry::view::testing
