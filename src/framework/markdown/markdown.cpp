// ToHtml: cmark-gfm parses (tables, strikethrough, autolinks, smart
// punctuation, raw HTML kept), the passes of passes.h fill in what it lacks,
// and cmark-gfm renders (its HTML already closes empty elements as " />").
#include "framework/markdown/markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>
#include <string>
#include <vector>

#include "framework/markdown/passes.h"
#include "framework/markdown/tree.h"

namespace vantry::markdown {

namespace {

using internal::RenderContext;

constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_SMART | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink"};

void RegisterExtensionsOnce() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// cmark_parser_finish switches the extensions' special characters on in a
// table shared by the whole process and off again when it is done, so two
// finishes running at once could parse without them (strikethrough and
// autolinks silently lost). The inline phase is therefore serialised; block
// parsing, our passes and rendering still run in parallel.
std::mutex& FinishMutex() {
  static std::mutex mu;
  return mu;
}

struct Collected {
  std::vector<cmark_node*> texts;
  std::vector<cmark_node*> emphases;
  std::vector<cmark_node*> paragraphs;
  std::vector<cmark_node*> id_headings;
  std::vector<std::string> ids;
};

Collected Collect(cmark_node* document, bool want_texts) {
  Collected out;
  cmark_iter* iter = cmark_iter_new(document);
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(iter);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
        if (want_texts) out.texts.push_back(node);
        break;
      case CMARK_NODE_EMPH:
      case CMARK_NODE_STRONG:
        if (event == CMARK_EVENT_EXIT) out.emphases.push_back(node);
        break;
      case CMARK_NODE_PARAGRAPH:
        if (event == CMARK_EVENT_EXIT) out.paragraphs.push_back(node);
        break;
      case CMARK_NODE_HEADING:
        if (event == CMARK_EVENT_EXIT) {
          std::string id = internal::TakeExplicitHeadingId(node);
          if (!id.empty()) {
            out.id_headings.push_back(node);
            out.ids.push_back(std::move(id));
          }
        }
        break;
      default:
        break;
    }
  }
  cmark_iter_free(iter);
  return out;
}

}  // namespace

std::string ToHtml(std::string_view markdown) {
  RegisterExtensionsOnce();
  cmark_parser* parser = cmark_parser_new(kOptions);
  for (const char* name : kExtensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser, ext);
    }
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* document;
  {
    std::lock_guard lock(FinishMutex());
    document = cmark_parser_finish(parser);
  }
  const RenderContext ctx{kOptions, cmark_parser_get_syntax_extensions(parser)};

  Collected found = Collect(document, internal::MayNeedTypography(markdown));
  for (cmark_node* emphasis : found.emphases) internal::UndoIntrawordEmphasis(emphasis);
  for (cmark_node* text : found.texts) internal::ApplyTypography(text);
  internal::RenderHeadingsWithIds(found.id_headings, found.ids, ctx);
  internal::BuildDefinitionLists(found.paragraphs, ctx);

  char* html = cmark_render_html(document, ctx.options, ctx.extensions);
  std::string result(html);
  cmark_get_default_mem_allocator()->free(html);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return result;
}

}  // namespace vantry::markdown
