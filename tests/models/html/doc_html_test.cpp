/*
 * Tests the HTML side of Doc: Doc2Html adding ids to Markdown headings, Yuque HTML used as is when
 * there is no Markdown, the h1–h3 table of contents built from either, Doc2Description, and the
 * record description of Toc. Outline flattens a table of contents into one string, so each case
 * compares a single line. The parameterized suites name each case by its name field.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/value/record.h"
#include "models/doc.h"
#include "models/toc.h"

namespace vantry::models {
namespace {

Doc MarkdownDoc(std::string markdown) {
  Doc d;
  d.BodyMarkdown = std::move(markdown);
  return d;
}

// A table of contents as one line: Name(Id)[children] per node.
std::string Outline(const TocList& toc) {
  std::string out;
  // Siblings are joined by a space and children bracketed after their parent: A with child B,
  // followed by C, gives "A(A)[B(B)] C(C)".
  for (const auto& node : toc) {
    if (!out.empty()) out += ' ';
    out += node->Name + "(" + node->Id + ")";
    if (!node->Childs.empty()) out += "[" + Outline(node->Childs) + "]";
  }
  return out;
}

struct AnchorCase {
  const char* name;
  const char* markdown;
  const char* html;
};

class HeadingAnchors : public testing::TestWithParam<AnchorCase> {};

TEST_P(HeadingAnchors, Doc2HtmlAnchorsPlainHeadings) {
  EXPECT_EQ(MarkdownDoc(GetParam().markdown).Doc2Html(), GetParam().html);
}

// Generated ids are single-quoted and copy the heading's visible text, entities included. Equal
// headings get equal ids, an explicit {#id} keeps its double-quoted form, and a text with an
// apostrophe is copied into the quotes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadingAnchors,
    testing::Values(
        AnchorCase{"InnerMarkupBecomesText", "## Hello *World*\n",
                   "<h2 id='Hello World'>Hello World</h2>\n"},
        AnchorCase{"EqualHeadingsEqualIds", "# Same\n\ntext\n\n# Same\n",
                   "<h1 id='Same'>Same</h1>\n<p>text</p>\n<h1 id='Same'>Same</h1>\n"},
        AnchorCase{"ExplicitIdUntouched", "## Intro {#intro}\n", "<h2 id=\"intro\">Intro</h2>\n"},
        AnchorCase{"IdIsVisibleTextUnchanged", "### 你好, World & Co\n",
                   "<h3 id='你好, World &amp; Co'>你好, World &amp; Co</h3>\n"},
        AnchorCase{"DeepHeadingsAnchoredToo", "###### Six\n", "<h6 id='Six'>Six</h6>\n"},
        AnchorCase{"ApostropheEndsTheAttribute", "## `it's`\n", "<h2 id='it's'>it's</h2>\n"},
        AnchorCase{"NoHeadingsNoChange", "plain *text*\n", "<p>plain <em>text</em></p>\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// With BodyMarkdown empty, Doc2Html answers BodyHtml unchanged, and both table-of-contents routes
// read its double-quoted ids, including an h2 whose id comes before its class.
TEST(Doc2Html, EmptyMarkdownGivesYuqueHtmlAndItsIds) {
  Doc d;
  d.BodyHtml = "<h1 id=\"a1\">Intro</h1><p>x</p>\n<h2 id=\"b2\" class=\"k\">Sub</h2>";
  EXPECT_EQ(d.Doc2Html(), d.BodyHtml);
  EXPECT_EQ(Outline(d.Doc2Html2Toc()), "Intro(a1)[Sub(b2)]");
  EXPECT_EQ(Outline(d.BodyHtml2Toc()), "Intro(a1)[Sub(b2)]");
}

struct TocCase {
  const char* name;
  const char* markdown;
  const char* outline;
};

class TableOfContents : public testing::TestWithParam<TocCase> {};

TEST_P(TableOfContents, BuildsTheH1H2H3Tree) {
  EXPECT_EQ(Outline(MarkdownDoc(GetParam().markdown).Doc2Html2Toc()), GetParam().outline);
}

// h2 headings are top level when no h1 comes first. An h3 joins the latest h2 even after a new h1,
// an h3 before any h2 is dropped, and h4–h6 never appear. The id read stops at an apostrophe, so
// `it's` gets id "it".
INSTANTIATE_TEST_SUITE_P(
    Cases, TableOfContents,
    testing::Values(TocCase{"NoH1", "## A\n### B\n## C\n### D\n", "A(A)[B(B)] C(C)[D(D)]"},
                    TocCase{"LevelsNeverReset", "# H1\n## H2\n### x\n# H1b\n### y\n",
                            "H1(H1)[H2(H2)[x(x) y(y)]] H1b(H1b)"},
                    TocCase{"LeadingH3Dropped", "### lost\n## A\n", "A(A)"},
                    TocCase{"H4ToH6Ignored", "## A\n#### four\n##### five\n###### six\n", "A(A)"},
                    TocCase{"ExplicitId", "# Intro {#intro}\n", "Intro(intro)"},
                    TocCase{"IdEndsAtApostrophe", "# `it's`\n", "it's(it)"},
                    TocCase{"NoHeadings", "text\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Headings whose first attribute is not id, or that have no attribute, are left out, and a name
// keeps inner markup such as <em>.
TEST(Content2Toc, OnlyHeadingsWhoseFirstAttributeIsIdCount) {
  const std::string html =
      "<h1 class=\"x\" id=\"no\">Skipped</h1>\n<h1 id='a'>A <em>b</em></h1>\n<h2>Plain</h2>";
  EXPECT_EQ(Outline(Doc::Content2Toc(html)), "A <em>b</em>(a)");
}

struct DescriptionCase {
  const char* name;
  std::string description;
  std::string body_html;
  std::string expected;
};

class Summary : public testing::TestWithParam<DescriptionCase> {};

// A set Description is answered as is. Otherwise tags are stripped from BodyHtml, the text is cut
// at 300 code points and "..." is always appended, so a body of tags alone gives "...". A tag
// split by a newline stays as text.
TEST_P(Summary, Doc2Description) {
  Doc d;
  d.Description = GetParam().description;
  d.BodyHtml = GetParam().body_html;
  EXPECT_EQ(d.Doc2Description(), GetParam().expected);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The cut counts code points: 400 copies of a three-byte UTF-8 character come back as 300 copies
// plus "...".
INSTANTIATE_TEST_SUITE_P(
    Cases, Summary,
    testing::Values(
        DescriptionCase{"DescriptionWins", "Given", "<p>body</p>", "Given"},
        DescriptionCase{"ShortBody", "", "<p>0123456789</p>", "0123456789..."},
        DescriptionCase{"OnlyTags", "", "<p><br/></p>", "..."},
        DescriptionCase{"CutAt300CodePoints", "", "<p>" + Repeat("\u6587", 400) + "</p>",
                        Repeat("\u6587", 300) + "..."},
        DescriptionCase{"TagAcrossLinesStays", "", "<a\nhref=x>t</a>", "<a\nhref=x>t..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TocRecord, DescribesNameIdAndSharedChilds) {
  const RecordType& type = Toc::Type();
  ASSERT_EQ(type.fields().size(), 3u);
  EXPECT_EQ(type.fields()[0].name, "Name");
  EXPECT_EQ(type.fields()[1].name, "Id");
  EXPECT_EQ(type.fields()[2].name, "Childs");
  EXPECT_EQ(type.fields()[2].type_name, "[]*Toc");

  auto parent = std::make_shared<Toc>();
  parent->MakeContainer();
  // ref shares ownership of parent, so it sees the same object, not a copy taken when it was made.
  const Value ref = RecordValue<Toc>(std::shared_ptr<const Toc>(parent));
  auto child = std::make_shared<Toc>();
  child->Name = "late";
  parent->Append(child);
  // A child appended after the node was handed out is seen through it.
  const Value childs = type.FindField("Childs")->get(ref.AsRecord().object.get());
  ASSERT_EQ(childs.AsList().size(), 1u);
  EXPECT_EQ(RecordCast<Toc>(childs.AsList()[0])->Name, "late");
}

}  // namespace
}  // namespace vantry::models
