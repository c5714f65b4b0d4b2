// Templates that cannot be parsed or fail while running: the whole render
// fails with "template: NAME:LINE: …" and writes nothing; hostile templates hit
// the depth, output and step limits instead of taking the process down.
#include <gtest/gtest.h>

#include "test_data.h"

namespace vantry::view::testing {
namespace {

// The comparisons rely on Render from test_data.h returning "ERROR: " plus the error text when a
// render fails, and the output when it succeeds.
struct Case {
  const char* tpl;
  const char* want;  // the whole error text
};

// One Engine serves every case, so a failed render must leave nothing behind for the next;
// templates render under the name t.
void RunCases(std::span<const Case> cases) {
  Engine engine;
  for (const Case& c : cases)
    EXPECT_EQ(Render(engine, c.tpl), std::string("ERROR: ") + c.want) << c.tpl;
}

// The line is where the parser noticed the problem, and an action spanning lines also names where
// it started. Parse errors carry no column.
TEST(ParseErrorTest, SyntaxErrorsNameTemplateAndLine) {
  // Variables are scoped to their block, so $x declared inside if is undefined after end. break
  // and continue are checked where they are written: a range's else branch, or a define later
  // called inside range, still counts as outside the loop.
  const Case cases[] = {
      {"abc ${.title", "template: t:1: unclosed action"},
      {"${.title\n\n", "template: t:3: unclosed action started at t:1"},
      {"${if .yes}\nx", "template: t:2: unexpected EOF"},
      {"${nofunc 1}", "template: t:1: function \"nofunc\" not defined"},
      {"\n${end}", "template: t:2: unexpected ${end}"},
      {"${else}", "template: t:1: unexpected ${else}"},
      {"${$x}", "template: t:1: undefined variable \"$x\""},
      {"${$x = 1}", "template: t:1: undefined variable \"$x\""},
      {"${if true}${$x := 1}${end}${$x}", "template: t:1: undefined variable \"$x\""},
      {"${break}", "template: t:1: ${break} outside ${range}"},
      {"${range .strs}${else}${continue}${end}", "template: t:1: ${continue} outside ${range}"},
      {"${define \"d\"}${break}${end}${range .strs}${template \"d\"}${end}",
       "template: t:1: ${break} outside ${range}"},
      {"\n\n${.title | 3}", "template: t:3: non executable command in pipeline stage 2"},
      {"${.title |}", "template: t:1: missing command after | in command"},
      {"${if}${end}", "template: t:1: missing value for if"},
      {"${\"abc}", "template: t:1: unterminated quoted string"},
      {"${`abc}", "template: t:1: unterminated raw quoted string"},
      {"${'ab'}", "template: t:1: malformed character constant: 'ab'"},
      {"${\"\\q\"}", "template: t:1: invalid syntax"},
      {"${/* x }", "template: t:1: unclosed comment"},
      {"${/* x */ .a}", "template: t:1: comment ends before closing delimiter"},
      {"${3x}", "template: t:1: bad number syntax: \"3x\""},
      {"${08}", "template: t:1: illegal number syntax: \"08\""},
      {"${1__0}", "template: t:1: illegal number syntax: \"1__0\""},
      {"${0x1.8}", "template: t:1: illegal number syntax: \"0x1.8\""},
      {"${99999999999999999999}", "template: t:1: integer overflow: \"99999999999999999999\""},
      {"${(.title}", "template: t:1: unclosed left paren"},
      {"${.title)}", "template: t:1: unexpected right paren"},
      {"${.title #}", "template: t:1: unexpected \"#\" in operand"},
      {"${.title.}", "template: t:1: unexpected <.> in operand"},
      {"${\"x\".y}", "template: t:1: unexpected . after term \"\\\"x\\\"\""},
      {"${template .title}", "template: t:1: unexpected \".title\" in template clause"},
      {"${range $i, $v, $w := .strs}${end}", "template: t:1: too many declarations in range"},
      {"${with $i, $v := .strs}${end}", "template: t:1: too many declarations in with"},
      {"${define \"a\"}x${end}${define \"a\"}y${end}",
       "template: t:1: template: multiple definition of template \"a\""},
      {"${if .yes}${define \"a\"}x${end}${end}", "template: t:1: unexpected <define> in command"},
      {"${if .yes}\n${else}\n${else}${end}", "template: t:3: expected end; found ${else}"},
      {"${with .n}${else if .n}${end}", "template: t:1: unexpected <if> in input"},
      {"${.title\n| printf \"%s\" \"x}",
       "template: t:2: unterminated quoted string in action started at t:1"},
  };
  RunCases(cases);
}

// Functions are resolved at parse time, so a call that would never run still fails the whole
// render, and "ok" is not written.
TEST(ParseErrorTest, UnknownFunctionInAnUntakenBranchStillFails) {
  Engine engine;
  EXPECT_EQ(Render(engine, "ok${if false}${nofunc}${end}"),
            "ERROR: template: t:1: function \"nofunc\" not defined");
}

// 5000 nested parentheses and 5000 nested ifs hit the same parser depth limit.
TEST(ParseErrorTest, DeepNestingIsRefused) {
  Engine engine;
  std::string parens = "${" + std::string(5000, '(') + "1" + std::string(5000, ')') + "}";
  EXPECT_EQ(Render(engine, parens), "ERROR: template: t:1: max expression depth exceeded");
  std::string ifs;
  for (int i = 0; i < 5000; ++i) ifs += "${if true}";
  for (int i = 0; i < 5000; ++i) ifs += "${end}";
  EXPECT_EQ(Render(engine, ifs), "ERROR: template: t:1: max expression depth exceeded");
}

// Execution errors add a column, counted from 0 within the line: ".post" after "cd ${" sits at 5.
// The text in angle brackets quotes the failing node, cut short with "..." when long, and
// "executing" names the template that was running.
TEST(ExecErrorTest, FailuresNameTemplateLineColumnAndAction) {
  const Case cases[] = {
      {"${.post.Nope}",
       "template: t:1:2: executing \"t\" at <.post.Nope>: can't evaluate field Nope in type *Post"},
      {"ab\ncd ${.post.secret}",
       "template: t:2:5: executing \"t\" at <.post.secret>: secret is an unexported field of "
       "struct type *Post"},
      {"${.title.x}",
       "template: t:1:2: executing \"t\" at <.title.x>: can't evaluate field x in type string"},
      {"${.nil.x}",
       "template: t:1:2: executing \"t\" at <.nil.x>: nil pointer evaluating interface {}.x"},
      {"${.nopost.Title}",
       "template: t:1:2: executing \"t\" at <.nopost.Title>: nil pointer evaluating interface "
       "{}.Title"},
      {"${.post.Title 1}",
       "template: t:1:2: executing \"t\" at <.post.Title>: Title has arguments but cannot be "
       "invoked as function"},
      {"${.m.a 1}",
       "template: t:1:2: executing \"t\" at <.m.a>: a is not a method but has arguments"},
      {"${.post.Boom}",
       "template: t:1:2: executing \"t\" at <.post.Boom>: error calling Boom: boom"},
      {"${.post.Summary}",
       "template: t:1:2: executing \"t\" at <.post.Summary>: error calling Summary: want one "
       "length"},
      {"${.when.Format}",
       "template: t:1:2: executing \"t\" at <.when.Format>: wrong number of args for Format: want "
       "1 got 0"},
      {"${.when.Nope}",
       "template: t:1:2: executing \"t\" at <.when.Nope>: can't evaluate field Nope in type "
       "time.Time"},
      {"${index .strs 5}",
       "template: t:1:2: executing \"t\" at <index .strs 5>: error calling index: index out of "
       "range: 5"},
      {"${index .strs \"a\"}",
       "template: t:1:2: executing \"t\" at <index .strs \"a\">: error calling index: cannot index "
       "slice/array with type string"},
      {"${index .m 1}",
       "template: t:1:2: executing \"t\" at <index .m 1>: error calling index: value has type int; "
       "should be string"},
      {"${index 5 1}",
       "template: t:1:2: executing \"t\" at <index 5 1>: error calling index: can't index item of "
       "type int"},
      {"${slice .strs 2 1}",
       "template: t:1:2: executing \"t\" at <slice .strs 2 1>: error calling slice: invalid slice "
       "index: 2 > 1"},
      {"${slice \"abc\" 0 1 2}",
       "template: t:1:2: executing \"t\" at <slice \"abc\" 0 1 2>: error calling slice: cannot "
       "3-index slice a string"},
      {"${len 3}",
       "template: t:1:2: executing \"t\" at <len 3>: error calling len: len of type int"},
      {"${len}",
       "template: t:1:2: executing \"t\" at <len>: wrong number of args for len: want 1 got 0"},
      {"${not 1 2}",
       "template: t:1:2: executing \"t\" at <not 1 2>: wrong number of args for not: want 1 got 2"},
      {"${printf 3}",
       "template: t:1:2: executing \"t\" at <printf 3>: error calling printf: wrong type for "
       "value; expected string; got int"},
      {"${template \"nope\"}",
       "template: t:1:11: executing \"t\" at <${template \"nope\"}>: template \"nope\" not "
       "defined"},
      {"${nil}", "template: t:1:2: executing \"t\" at <nil>: nil is not a command"},
      {"${1 2}", "template: t:1:2: executing \"t\" at <1>: can't give argument to non-function 1"},
      {"${.count}",
       "template: t:1:2: executing \"t\" at <${.count}>: can't print ${.count} of type "
       "func(...interface {}) interface {}"},
      {"${range .title}${end}",
       "template: t:1:8: executing \"t\" at <${range .title}${end...>: range can't iterate over "
       "Hello"},
      {"${range $i, $v := 3}${end}",
       "template: t:1:8: executing \"t\" at <${range $i, $v := 3}...>: can't use 3 to iterate over "
       "more than one variable"},
      {"${define \"d\"}\n  ${.nope.x.y | len}${end}${template \"d\" .nil}",
       "template: t:2:4: executing \"d\" at <.nope.x.y>: nil pointer evaluating interface {}.nope"},
  };
  RunCases(cases);
}

// Output is held for the whole render, so "before " and the title already printed are dropped when
// index fails; not_found stays false because the template itself exists.
TEST(ExecErrorTest, NothingIsWrittenWhenAnActionFails) {
  Engine engine;
  RenderResult r = engine.RenderString("before ${.title} ${index .strs 9} after", Data(), {}, "t");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.output.empty());
  EXPECT_FALSE(r.not_found);
}

// The default template depth limit is 1000 nested calls, reported at the recursive call inside the
// define.
TEST(LimitTest, EndlessTemplateRecursionFails) {
  Engine engine;
  EXPECT_EQ(Render(engine, "${define \"r\"}x${template \"r\" .}${end}${template \"r\" .}"),
            "ERROR: template: t:1:25: executing \"r\" at <${template \"r\" .}>: exceeded "
            "maximum template depth (1000)");
}

// Tight limits: 50 nested template calls, 1 MiB of output, and 10000 steps, where a step is one
// range iteration or one template call.
TEST(LimitTest, RunawayTemplatesFailTheirRenderOnly) {
  Engine engine;
  Limits limits;
  limits.max_depth = 50;
  limits.max_output_bytes = 1 << 20;
  limits.max_steps = 10000;
  engine.SetLimits(limits);
  Map data;
  // A 64 KiB chunk, so the output limit is reached after 16 of the 100 copies and the 17th fails.
  data["chunk"] = Value(std::string(64 << 10, 'x'));
  data["title"] = Value("Hello");
  // The nested ranges need 1000 × 1000 steps and fail inside the inner range. Branching recursion
  // makes two calls per level down to 40 levels, so it runs out of steps long before depth 50.
  // Doubling "xx" reaches 2^21 bytes on the 20th pass, and the limit applies to that intermediate
  // string, not only to written output.
  struct Case {
    const char* name;
    std::string tpl;
    const char* error;
  } cases[] = {
      {"huge range", "${range 2000000000}${end}",
       "template: t:1:8: executing \"t\" at <${range 2000000000}$...>: exceeded the limit of 10000 "
       "range iterations and template calls per render"},
      {"nested ranges", "${range 1000}${range 1000}${end}${end}",
       "template: t:1:21: executing \"t\" at <${range 1000}${end}>: exceeded the limit of 10000 "
       "range iterations and template calls per render"},
      {"branching recursion",
       "${define \"r\"}${if lt (len .) 40}${template \"r\" (print . \"x\")}"
       "${template \"r\" (print . \"y\")}${end}${end}${template \"r\" \"\"}",
       "exceeded the limit of 10000 range iterations and template calls per render"},
      {"deep recursion", "${define \"r\"}${template \"r\" .}${end}${template \"r\" .}",
       "template: t:1:24: executing \"r\" at <${template \"r\" .}>: exceeded maximum template "
       "depth (50)"},
      {"output size", "${range 100}${$.chunk}${end}",
       "template: t:1:14: executing \"t\" at <${$.chunk}>: output exceeds the limit of 1048576 "
       "bytes"},
      {"doubling text", "${$s := \"xx\"}${range 40}${$s = print $s $s}${end}",
       "template: t:1:31: executing \"t\" at <print $s $s>: error calling print: result exceeds "
       "the limit of 1048576 bytes"},
  };
  for (const auto& c : cases) {
    RenderResult r = engine.RenderString(c.tpl, Value(data), {}, "t");
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_TRUE(r.output.empty()) << c.name;
    // Cases given as whole errors are compared exactly; the branching case is matched by
    // substring, since the position where its budget runs out is not pinned down.
    if (std::string_view(c.error).starts_with("template:")) {
      EXPECT_EQ(r.error, c.error) << c.name;
    } else {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
    }
  }
  // The engine goes on serving, and the budgets are per render.
  EXPECT_EQ(Render(engine, "${range 9000}${end}${.title}", Value(data)), "Hello");
  EXPECT_EQ(Render(engine, "${range 9000}${end}${.title}", Value(data)), "Hello");
}

}  // namespace
}  // namespace vantry::view::testing
