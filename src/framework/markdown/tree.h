// Internal to the Markdown component: small helpers over the cmark-gfm node
// tree shared by the passes in this folder (typography, heading ids, definition
// lists, intra-word emphasis) and the rendering settings they all use.
//
// Nothing here is thread-shared: each ToHtml call owns its tree.
#pragma once

#include <cmark-gfm.h>

#include <string>
#include <string_view>

namespace vantry::markdown::internal {

// What every render of a (sub)tree needs: the options the document was parsed
// with and the syntax extensions attached to the parser.
struct RenderContext {
  int options = 0;
  cmark_llist* extensions = nullptr;
};

// A TEXT node with the given content (allocated with the default allocator,
// as the parser's nodes are).
cmark_node* NewText(std::string_view text);
// An HTML_INLINE or HTML_BLOCK node with the given raw HTML.
cmark_node* NewInlineHtml(std::string_view html);
cmark_node* NewBlockHtml(std::string_view html);

std::string_view Literal(cmark_node* node);
void SetLiteral(cmark_node* node, std::string_view text);
void SetLiteral(cmark_node* node, const std::string& text);

// Moves the inline children of `container` from `first` (inclusive) up to
// `last` (exclusive; nullptr = to the end) into a fresh paragraph, renders it
// and answers the HTML of those inlines alone (no <p> wrapper, no line end).
std::string RenderInlines(cmark_node* first, cmark_node* last, const RenderContext& ctx);

// Appends `text` to `out` with &, <, > and " written as entities.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace vantry::markdown::internal
