/*
 * Tests how LocalService handles page text. HandleHeader finds a front-matter block and decodes it
 * in the format named by metaDataFormat. HandleBody strips such blocks and splits off a summary at
 * the <!--more--> marker, and Md2Html renders Markdown to HTML. The header cases run on
 * LocalFixture, so each writes its own config and has its logged errors captured. The body and
 * Markdown cases need neither and build LocalService directly. Each parameterised case carries its
 * expected values and a name, which becomes the test name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_fixture.h"
#include "service/localservice.h"

namespace vantry::service {
namespace {

using Strings = std::vector<std::string>;

// One header case: the input page, the configured format, and each field HandleHeader is expected
// to produce.
struct HeaderCase {
  const char* name;
  const char* format;
  // The whole page text handed to HandleHeader, front matter and body together.
  std::string content;
  // Expected fields; Head is checked separately.
  std::string title;
  Strings tags;
  bool draft;
  int weight;
  // Expected PostTimes, which comes from the posttimes key and not from date.
  std::string post_times;
  // Expected PageType, read from the type key.
  std::string page_type;
  // The raw block as found, both fence lines and the closing newline included, or empty when no
  // block is recognised; it is expected even when decoding fails or the format is unknown.
  std::string head;
  // Whether at least one [ERRO] line should be logged; the YAML decoding errors are logged, while
  // every TOML case expects none.
  bool error_logged;
};

// Both bases are needed: LocalFixture supplies the config and error capture, WithParamInterface
// supplies the case.
class HandleHeader : public testing_support::LocalFixture,
                     public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HandleHeader, DecodesTheFirstFrontMatterBlock) {
  const HeaderCase& c = GetParam();
  // The format is set before LocalService is built, since the same page text decodes differently
  // under yaml, toml or json.
  Configure(std::string("metaDataFormat = \"") + c.format + "\"\n");
  const models::ContentHeader h = LocalService().HandleHeader(c.content);
  EXPECT_EQ(h.Title, c.title);
  EXPECT_EQ(h.Tags, c.tags);
  EXPECT_EQ(h.Draft, c.draft);
  EXPECT_EQ(h.Weight, c.weight);
  EXPECT_EQ(h.PostTimes, c.post_times);
  EXPECT_EQ(h.PageType, c.page_type);
  EXPECT_EQ(h.Head, c.head);
  // On failure, the first captured error is printed to show what was logged.
  EXPECT_EQ(!errors_.empty(), c.error_logged) << (errors_.empty() ? "" : errors_.front());
}

// Carries both posttimes and date, so the Yaml case shows which key fills PostTimes.
const std::string kYamlBlock =
    "---\ntitle: About\ntags: [a, b]\ndraft: true\nweight: 3\nposttimes: 2021-01-02\n"
    "date: 2020-05-05\ntype: page\n---\n";
// Keys are in mixed case; TomlKeysAnyCase expects all of them decoded, unlike YAML, where Title is
// ignored.
const std::string kTomlBlock =
    "+++\nTITLE = \"Tea\"\ntags = [\"x\"]\nDraft = true\nweight = 2\nType = \"post\"\n+++\n";

// Notable expectations: a block may follow other text; a single YAML tag becomes a one-element
// list; YAML keeps the fields decoded before a bad value, while a TOML type error leaves every
// field empty; an unknown format still yields Head; fences ending in \r\n are not recognised; and
// two "---" lines inside ordinary text, with blank lines around them, still count as a block.
INSTANTIATE_TEST_SUITE_P(Cases, HandleHeader,
                         ::testing::Values(HeaderCase{"Yaml",
                                                      "yaml",
                                                      kYamlBlock + "# Body\n",
                                                      "About",
                                                      {"a", "b"},
                                                      true,
                                                      3,
                                                      "2021-01-02",
                                                      "page",
                                                      kYamlBlock,
                                                      false},
                                           HeaderCase{"YamlBlockAfterText",
                                                      "yaml",
                                                      "intro\n---\ntitle: Late\n---\nrest",
                                                      "Late",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "---\ntitle: Late\n---\n",
                                                      false},
                                           HeaderCase{"YamlSingleTagIsAList",
                                                      "yaml",
                                                      "---\ntags: solo\n---\n",
                                                      "",
                                                      {"solo"},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "---\ntags: solo\n---\n",
                                                      false},
                                           HeaderCase{"YamlKeepsWhatDecoded",
                                                      "yaml",
                                                      "---\ntitle: Ok\nweight: heavy\n---\n",
                                                      "Ok",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "---\ntitle: Ok\nweight: heavy\n---\n",
                                                      true},
                                           HeaderCase{"YamlSyntaxError",
                                                      "yaml",
                                                      "---\ntitle: [open\n---\n",
                                                      "",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "---\ntitle: [open\n---\n",
                                                      true},
                                           HeaderCase{"YamlUpperCaseKeyIgnored",
                                                      "yaml",
                                                      "---\nTitle: No\n---\n",
                                                      "",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "---\nTitle: No\n---\n",
                                                      false},
                                           HeaderCase{"TomlKeysAnyCase",
                                                      "toml",
                                                      kTomlBlock + "body",
                                                      "Tea",
                                                      {"x"},
                                                      true,
                                                      2,
                                                      "",
                                                      "post",
                                                      kTomlBlock,
                                                      false},
                                           HeaderCase{
                                               "TomlErrorLeavesHeaderEmpty",
                                               "toml",
                                               "+++\ntitle = \"Tea\"\nweight = \"heavy\"\n+++\n",
                                               "",
                                               {},
                                               false,
                                               0,
                                               "",
                                               "",
                                               "+++\ntitle = \"Tea\"\nweight = \"heavy\"\n+++\n",
                                               false},
                                           HeaderCase{"TomlSyntaxErrorNotLogged",
                                                      "toml",
                                                      "+++\ntitle = \n+++\n",
                                                      "",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "+++\ntitle = \n+++\n",
                                                      false},
                                           HeaderCase{"OtherFormatDecodesNothing",
                                                      "json",
                                                      kYamlBlock,
                                                      "",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      kYamlBlock,
                                                      false},
                                           HeaderCase{"NoFrontMatter",
                                                      "yaml",
                                                      "# Just a page\n\ntext\n",
                                                      "",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "",
                                                      false},
                                           HeaderCase{"WindowsLineEndsNoHeader",
                                                      "yaml",
                                                      "---\r\ntitle: X\r\n---\r\nbody",
                                                      "",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "",
                                                      false},
                                           HeaderCase{"TwoRulesMakeAHeader",
                                                      "toml",
                                                      "a\n\n---\n\nb = 1\n\n---\n\nc",
                                                      "",
                                                      {},
                                                      false,
                                                      0,
                                                      "",
                                                      "",
                                                      "---\n\nb = 1\n\n---\n",
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One body case: the input text and the expected summary, body and More flag.
struct BodyCase {
  const char* name;
  std::string content;
  // Text before the last <!--more--> marker with front-matter blocks removed; empty when there is
  // no marker.
  std::string summary;
  // The text with every front-matter block removed and the markers kept.
  std::string body;
  // Whether any <!--more--> marker was found.
  bool more;
};

// No fixture is used: HandleBody is expected to run without any config, and its errors are not
// checked.
class HandleBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(HandleBody, SplitsSummaryAndRemovesFrontMatter) {
  const models::ContentBody b = LocalService().HandleBody(GetParam().content);
  EXPECT_EQ(b.Summary, GetParam().summary);
  EXPECT_EQ(b.Content, GetParam().body);
  EXPECT_EQ(b.More, GetParam().more);
}

// Traces: in "a<!--more-->b\n<!--more-->c" the summary ends at the second marker, so the first
// marker stays inside it. In EveryBlockRemoved both the --- and +++ blocks go, closing newlines
// too, leaving "x\nz<!--more-->" as the body and "x\nz" as the summary.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandleBody,
    ::testing::Values(BodyCase{"NoMarker", "# T\n\ntext\n", "", "# T\n\ntext\n", false},
                      BodyCase{"SummaryUpToLastMarker", "a<!--more-->b\n<!--more-->c",
                               "a<!--more-->b\n", "a<!--more-->b\n<!--more-->c", true},
                      BodyCase{"EveryBlockRemoved", "---\nt: 1\n---\nx\n+++\ny\n+++\nz<!--more-->",
                               "x\nz", "x\nz<!--more-->", true},
                      BodyCase{"Empty", "", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Md2Html, RendersWithHeadingAnchors) {
  // The heading's id and its text are both its plain words, with the emphasis markers dropped and
  // the space kept.
  EXPECT_EQ(LocalService().Md2Html("## Hello *World*\n"),
            "<h2 id='Hello World'>Hello World</h2>\n");
  // Empty input renders to an empty string.
  EXPECT_EQ(LocalService().Md2Html(""), "");
}

}  // namespace
}  // namespace vantry::service
