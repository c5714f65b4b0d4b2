/*
 * Pins down the HTML that the markdown renderer produces. A value-parameterised suite compares
 * ToHtml output byte for byte with expected strings, grouped by feature: heading ids and how
 * repeats are numbered, typographic replacements, inline extensions and definition lists. Separate
 * tests check tables by fragment, that empty input stays empty, that pathological input still
 * yields output, and that renders on several threads match a render alone.
 */
#include "framework/markdown/markdown.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vantry::markdown {
namespace {

// The name becomes the test-name suffix through the lambda given to each instantiation, so it must
// be unique within a suite and use only letters, digits and underscores, as gtest requires.
struct Case {
  const char* name;
  const char* markdown;
  const char* html;
};

class ExactOutput : public testing::TestWithParam<Case> {};

TEST_P(ExactOutput, RendersAsExpected) {
  // The input is printed on failure, so a mismatch shows which markdown produced it.
  EXPECT_EQ(ToHtml(GetParam().markdown), GetParam().html) << GetParam().markdown;
}

// An id comes from a trailing {#id}. A repeated id gets -1, -2 and so on, skipping any suffix
// already taken by an explicit id: A x, B x-1, and then C's x becomes x-2 because x-1 is in use.
// Ids are HTML-escaped, ignored inside code spans, and an empty {#} stays literal text.
INSTANTIATE_TEST_SUITE_P(
    Headings, ExactOutput,
    testing::Values(Case{"ExplicitId", "## Intro {#intro}\n", "<h2 id=\"intro\">Intro</h2>\n"},
                    Case{"NoIdNoAttributes", "## Plain\n", "<h2>Plain</h2>\n"},
                    Case{"RepeatsNumbered", "# A {#x}\n\n# B {#x}\n\n# C {#x}\n",
                         "<h1 id=\"x\">A</h1>\n<h1 id=\"x-1\">B</h1>\n<h1 id=\"x-2\">C</h1>\n"},
                    Case{"RepeatSkipsTakenSuffix", "# A {#x}\n\n# B {#x-1}\n\n# C {#x}\n",
                         "<h1 id=\"x\">A</h1>\n<h1 id=\"x-1\">B</h1>\n<h1 id=\"x-2\">C</h1>\n"},
                    Case{"InlineMarkupKept", "# Hello *World* {#hw}\n",
                         "<h1 id=\"hw\">Hello <em>World</em></h1>\n"},
                    Case{"SetextHeading", "Title {#t}\n=====\n", "<h1 id=\"t\">Title</h1>\n"},
                    Case{"IdEscaped", "# T {#a&b}\n", "<h1 id=\"a&amp;b\">T</h1>\n"},
                    Case{"IdInsideCodeIsText", "# `x {#y}`\n", "<h1><code>x {#y}</code></h1>\n"},
                    Case{"EmptyIdIsText", "# T {#}\n", "<h1>T {#}</h1>\n"},
                    Case{"NeedsBlankAfterHashes", "#Title\n", "<p>#Title</p>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// 1/2, 1/4 and 3/4 become single characters, and any other n/m becomes sup, &frasl; and sub, but
// only when no letter, digit or dot touches it (hence NotFractions stays as written). (c), (r) and
// (tm) in either case become signs, -- and --- become dashes, ... becomes an ellipsis, and quotes
// curl. Replacement works on text after entities and escapes are decoded, while code and raw HTML
// blocks are left alone.
INSTANTIATE_TEST_SUITE_P(
    Typography, ExactOutput,
    testing::Values(
        Case{"CommonFractions", "1/2 1/4 3/4\n", "<p>\u00bd \u00bc \u00be</p>\n"},
        Case{"OtherFraction", "3/8 cup\n", "<p><sup>3</sup>&frasl;<sub>8</sub> cup</p>\n"},
        Case{"FractionBeforePunctuation", "(1/2).\n", "<p>(\u00bd).</p>\n"},
        Case{"NotFractions", "2021/03/04 1.5/2 a1/2 1/2b 1/x\n",
             "<p>2021/03/04 1.5/2 a1/2 1/2b 1/x</p>\n"},
        Case{"Signs", "(c) (C) (r) (tm) (TM)\n", "<p>\u00a9 \u00a9 \u00ae \u2122 \u2122</p>\n"},
        Case{"SignsFromEntitiesAndEscapes", "&#40;c) 1\\/2\n", "<p>\u00a9 \u00bd</p>\n"},
        Case{"DashesAndEllipsis", "a -- b --- c...\n", "<p>a \u2013 b \u2014 c\u2026</p>\n"},
        Case{"Quotes", "\"hi\" 'x' it's\n", "<p>\u201chi\u201d \u2018x\u2019 it\u2019s</p>\n"},
        Case{"CodeSpanUntouched", "`1/2 (c) -- \"q\"`\n",
             "<p><code>1/2 (c) -- &quot;q&quot;</code></p>\n"},
        Case{"CodeBlockUntouched", "```\n1/2 (c) --\n```\n",
             "<pre><code>1/2 (c) --\n</code></pre>\n"},
        Case{"RawHtmlBlockUntouched", "<div class=\"x\">1/2 (c)</div>\n",
             "<div class=\"x\">1/2 (c)</div>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Inlines, ExactOutput,
    testing::Values(
        Case{"BackslashLineBreak", "line\\\nbreak\n", "<p>line<br />\nbreak</p>\n"},
        Case{"RuleIsXhtml", "a\n\n***\n", "<p>a</p>\n<hr />\n"},
        Case{"ImageIsXhtml", "![a](b.png)\n", "<p><img src=\"b.png\" alt=\"a\" /></p>\n"},
        Case{"Strikethrough", "~~gone~~ ~kept~\n", "<p><del>gone</del> ~kept~</p>\n"},
        Case{"BareUrl", "see www.example.com now\n",
             "<p>see <a href=\"http://www.example.com\">www.example.com</a> now</p>\n"},
        Case{"InlineHtmlPasses", "a <span class=\"k\">b</span>\n",
             "<p>a <span class=\"k\">b</span></p>\n"},
        Case{"NoAsteriskEmphasisInWords", "foo*bar*baz snake**case**\n",
             "<p>foo*bar*baz snake**case**</p>\n"},
        Case{"NoUnderscoreEmphasisInWords", "foo_bar_baz\n", "<p>foo_bar_baz</p>\n"},
        Case{"EmphasisBetweenWords", "a *b* __c__\n", "<p>a <em>b</em> <strong>c</strong></p>\n"},
        Case{"ChineseEmphasisKept", "\u4e2d\u6587*\u5f3a\u8c03*\u4e2d\u6587\n",
             "<p>\u4e2d\u6587<em>\u5f3a\u8c03</em>\u4e2d\u6587</p>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// One or more term lines followed by lines starting ": " form a dl. A line without the colon
// continues the definition above it, and groups separated by blank lines join one list. A colon
// with no blank after it is plain text, and a definition with no term before it stays a paragraph.
INSTANTIATE_TEST_SUITE_P(
    DefinitionLists, ExactOutput,
    testing::Values(
        Case{"Simple", "Apple\n: A fruit\n", "<dl>\n<dt>Apple</dt>\n<dd>A fruit</dd>\n</dl>\n"},
        Case{"TermsAndContinuation", "Apple\nPear\n: Fruit\nsweet\n: *Tree*\n",
             "<dl>\n<dt>Apple</dt>\n<dt>Pear</dt>\n<dd>Fruit\nsweet</dd>\n<dd><em>Tree</em></dd>\n"
             "</dl>\n"},
        Case{"GroupsAfterBlankLinesJoin", "A\n: 1\n\nB\n: 2\n\n: 3\n",
             "<dl>\n<dt>A</dt>\n<dd>1</dd>\n<dt>B</dt>\n<dd>2</dd>\n<dd>3</dd>\n</dl>\n"},
        Case{"DefinitionAfterBlankLine", "Term\n\n: Meaning\n",
             "<dl>\n<dt>Term</dt>\n<dd>Meaning</dd>\n</dl>\n"},
        Case{"ColonWithoutBlankIsText", "Ratio\n:3\n", "<p>Ratio\n:3</p>\n"},
        Case{"LoneDefinitionStaysParagraph", "# H\n\n: no term\n",
             "<h1>H</h1>\n<p>: no term</p>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only fragments are checked, so whitespace between rows is free; the :-: column yields
// align="center" on its cells.
TEST(ToHtml, TablesRender) {
  const std::string html = ToHtml("| a | b |\n|---|:-:|\n| 1 | 2 |\n");
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;
  EXPECT_NE(html.find("<th>a</th>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td align=\"center\">2</td>"), std::string::npos) << html;
}

// Empty input gets no wrapper paragraph.
TEST(ToHtml, EmptyInputGivesEmptyOutput) {
  EXPECT_EQ(ToHtml(""), "");
}

// Inputs that break naive parsers: deep nesting, long delimiter runs, bytes
// that are not text. The renderer must answer without crashing.
TEST(ToHtml, SurvivesPathologicalInput) {
  // Each input targets a different deep or quadratic path: 100000 quote markers, long emphasis
  // delimiter runs, unclosed link brackets, parentheses before a fraction. The last one is built
  // with an explicit length of 12, so its embedded NUL and the non-UTF-8 bytes after it are kept.
  std::vector<std::string> inputs = {
      std::string(100000, '>') + " deep",
      std::string(100000, '*') + "x" + std::string(100000, '*'),
      std::string(100000, '['),
      std::string(50000, '(') + "1/2",
      std::string("a\0b\xff\xfe (c) {#", 12),
  };
  std::string nested_lists;
  // Each item is indented two more spaces than the one before, giving lists up to 2000 levels
  // deep.
  for (int i = 0; i < 2000; ++i) nested_lists += std::string(i * 2, ' ') + "- x\n";
  inputs.push_back(nested_lists);
  std::string definition_flood;
  // One term followed by 20000 definitions.
  for (int i = 0; i < 20000; ++i) definition_flood += ": d\n";
  inputs.push_back("t\n" + definition_flood);
  // A fixed seed makes the noise the same on every run, so a failure repeats. Picking single bytes
  // from the alphabet also splits its multibyte sequence, so the noise holds invalid UTF-8 too.
  std::mt19937 rng(42);
  const std::string alphabet = "#*_`[]()!<>:{}/-\\|~\n 12ab\xe4\xb8\xad";
  std::string noise;
  // 1 << 20 = 1048576 bytes of noise.
  for (int i = 0; i < 1 << 20; ++i) noise += alphabet[rng() % alphabet.size()];
  inputs.push_back(noise);

  for (const std::string& input : inputs) {
    const std::string html = ToHtml(input);
    // Only a non-empty result is required; the first 40 input bytes identify the failing case.
    EXPECT_FALSE(html.empty()) << input.substr(0, 40);
  }
}

// Parsing shares process-wide state inside the library; renders on many
// request threads must give the same output as a render alone.
TEST(ToHtml, ConcurrentRendersAgree) {
  // The text mixes heading ids, strikethrough, autolinks and a table, so the state behind each
  // extension is exercised together.
  const std::string text =
      "# T {#t}\n\n~~gone~~ www.example.com foo@example.com\n\n| a |\n|---|\n| 1 |\n";
  // The reference render runs on the main thread before any worker starts.
  const std::string expected = ToHtml(text);
  std::vector<std::thread> threads;
  // Each thread counts into its own slot, so the counters need no atomics.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The bool from != adds 0 or 1.
      for (int i = 0; i < 300; ++i) mismatches[t] += ToHtml(text) != expected;
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace vantry::markdown
