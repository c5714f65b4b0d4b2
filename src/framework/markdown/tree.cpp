/*
 * Wraps cmark's C node API for the Markdown passes: it builds text and HTML nodes, reads and sets
 * literals from string_views, renders a run of inline nodes through a throwaway document, and
 * escapes text for HTML attributes. Every literal goes through a NUL-terminated copy, because
 * cmark reads C strings. RenderInlines moves the nodes it renders into that document and frees
 * them with it, so callers must treat that range as used up.
 */
#include "framework/markdown/tree.h"

namespace vantry::markdown::internal {

namespace {

// cmark takes NUL-terminated texts; a string_view need not be one.
void SetLiteralChecked(cmark_node* node, std::string_view text) {
  // The copy also matters when `text` views the node's own literal, as TakeExplicitHeadingId
  // passes it, because that literal is replaced by this call.
  const std::string copy(text);
  cmark_node_set_literal(node, copy.c_str());
}

}  // namespace

cmark_node* NewText(std::string_view text) {
  cmark_node* node = cmark_node_new(CMARK_NODE_TEXT);
  SetLiteralChecked(node, text);
  return node;
}

cmark_node* NewInlineHtml(std::string_view html) {
  cmark_node* node = cmark_node_new(CMARK_NODE_HTML_INLINE);
  SetLiteralChecked(node, html);
  return node;
}

cmark_node* NewBlockHtml(std::string_view html) {
  cmark_node* node = cmark_node_new(CMARK_NODE_HTML_BLOCK);
  SetLiteralChecked(node, html);
  return node;
}

// A node with no literal gives an empty view. The view stays valid only until the literal is set
// again or the node is freed.
std::string_view Literal(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text ? std::string_view(text) : std::string_view();
}

void SetLiteral(cmark_node* node, std::string_view text) {
  SetLiteralChecked(node, text);
}

// A std::string is already NUL-terminated, so this overload needs no extra copy. ApplyTypography's
// `pending` takes this path.
void SetLiteral(cmark_node* node, const std::string& text) {
  cmark_node_set_literal(node, text.c_str());
}

// For a heading with children "A", emph("b") and last = nullptr, both are moved into the
// paragraph, and the result is "A<em>b</em>". The heading is left with no children.
std::string RenderInlines(cmark_node* first, cmark_node* last, const RenderContext& ctx) {
  cmark_node* document = cmark_node_new(CMARK_NODE_DOCUMENT);
  cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
  cmark_node_append_child(document, paragraph);
  for (cmark_node* node = first; node != nullptr && node != last;) {
    // `next` is read before the append, because appending unlinks the node from its old parent and
    // changes its sibling pointer.
    cmark_node* next = cmark_node_next(node);
    cmark_node_append_child(paragraph, node);
    node = next;
  }
  char* html = cmark_render_html(document, ctx.options, ctx.extensions);
  std::string_view out(html);
  // The paragraph renders as "<p>…</p>\n"; keep what lies between.
  constexpr std::string_view kOpen = "<p>", kClose = "</p>\n";
  if (out.starts_with(kOpen)) out.remove_prefix(kOpen.size());
  if (out.ends_with(kClose)) out.remove_suffix(kClose.size());
  std::string result(out);
  // The buffer comes from cmark's default allocator, so it is released through that allocator.
  // Freeing the document also frees every moved node.
  cmark_get_default_mem_allocator()->free(html);
  cmark_node_free(document);
  return result;
}

// This is enough for a double-quoted attribute value. For example, the id a"b<c becomes
// a&quot;b&lt;c.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace vantry::markdown::internal
