// Internal to the Markdown component: the passes that ToHtml runs over the
// cmark-gfm tree after parsing, for what the parser itself does not offer.
// Each pass is linear in the nodes it is given and never recurses, so deeply
// nested input cannot exhaust the stack.
#pragma once

#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <vector>

#include "framework/markdown/tree.h"

namespace vantry::markdown::internal {

// "{#id}" at the end of a heading line: removes it from the heading's text and
// answers the id; empty text when the heading has none.
std::string TakeExplicitHeadingId(cmark_node* heading);

// Renders each heading as <hN id="…">…</hN>; a repeated id gets -1, -2 …
// appended (skipping ids already in use). `ids` pairs up with `headings`.
void RenderHeadingsWithIds(const std::vector<cmark_node*>& headings,
                           const std::vector<std::string>& ids, const RenderContext& ctx);

// Whether any text of a document written as `markdown` can hold a sign or a
// fraction; when not, ApplyTypography has nothing to do on any of its texts.
bool MayNeedTypography(std::string_view markdown);

// (c) (r) (tm) → © ® ™ and digit fractions (½ ¼ ¾, others as
// <sup>n</sup>&frasl;<sub>d</sub>) in one TEXT node; may split the node.
void ApplyTypography(cmark_node* text);

// Emphasis whose opening '*' directly follows an ASCII letter or digit is
// turned back into its literal asterisks ("foo*bar*" stays as written).
void UndoIntrawordEmphasis(cmark_node* emphasis);

// Paragraphs shaped as "term\n: definition" become <dl><dt>…</dt><dd>…</dd></dl>.
// `paragraphs` in document order.
void BuildDefinitionLists(const std::vector<cmark_node*>& paragraphs, const RenderContext& ctx);

}  // namespace vantry::markdown::internal
