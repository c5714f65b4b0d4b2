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

// Byte offsets of the line starts of the source, to find the text a block was
// parsed from (blocks know their first and last line).
class SourceLines {
 public:
  explicit SourceLines(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      starts_.push_back(at + 1);
    }
  }

  // Lines first..last (1-based, inclusive); the whole text when they are unknown.
  std::string_view Lines(int first, int last) const {
    if (first < 1 || last < first || static_cast<size_t>(last) > starts_.size()) return text_;
    const size_t begin = starts_[first - 1];
    const size_t end = static_cast<size_t>(last) < starts_.size() ? starts_[last] : text_.size();
    return text_.substr(begin, end - begin);
  }

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

struct Collected {
  std::vector<cmark_node*> texts;       // texts that may need typographic signs
  std::vector<cmark_node*> emphases;    // in closing order
  std::vector<cmark_node*> paragraphs;  // those that may hold definitions
  std::vector<cmark_node*> id_headings;
  std::vector<std::string> ids;
};

// One walk over the tree gathers what the passes work on. Reading a text's
// content copies it out of the parser's buffer, so the texts of a paragraph
// or heading whose source shows no sign or fraction are not even gathered.
Collected Collect(cmark_node* document, std::string_view markdown) {
  const SourceLines lines(markdown);
  const bool document_needs_typography = internal::MayNeedTypography(markdown);
  bool texts_wanted = document_needs_typography;
  Collected out;
  cmark_iter* iter = cmark_iter_new(document);
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(iter);
    const cmark_node_type type = cmark_node_get_type(node);
    if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
      const std::string_view source =
          lines.Lines(cmark_node_get_start_line(node), cmark_node_get_end_line(node));
      if (event == CMARK_EVENT_ENTER) {
        texts_wanted = document_needs_typography && internal::MayNeedTypography(source);
        continue;
      }
      texts_wanted = document_needs_typography;
      if (type == CMARK_NODE_PARAGRAPH) {
        if (source.find(':') != std::string_view::npos) out.paragraphs.push_back(node);
      } else if (std::string id = internal::TakeExplicitHeadingId(node); !id.empty()) {
        out.id_headings.push_back(node);
        out.ids.push_back(std::move(id));
      }
      continue;
    }
    if (type == CMARK_NODE_TEXT) {
      if (texts_wanted) out.texts.push_back(node);
    } else if ((type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG) &&
               event == CMARK_EVENT_EXIT) {
      out.emphases.push_back(node);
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

  Collected found = Collect(document, markdown);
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
