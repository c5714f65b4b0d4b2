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

// Whether '*' directly follows an ASCII letter or digit somewhere (or an
// entity could make one): only then can emphasis sit inside a word.
bool MayHaveIntrawordEmphasis(std::string_view source) {
  if (source.find('&') != std::string_view::npos) return true;
  for (size_t at = source.find('*', 1); at != std::string_view::npos;
       at = source.find('*', at + 1)) {
    const char c = source[at - 1];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

// Gathers what the passes work on. Blocks are walked without descending into
// their inline content unless the block's source shows it may need a pass:
// most inline nodes are never touched, and reading a text's content (which
// copies it out of the parser's buffer) happens only where it can matter.
class Collector {
 public:
  explicit Collector(std::string_view markdown)
      : lines_(markdown),
        typography_(internal::MayNeedTypography(markdown)),
        emphasis_(MayHaveIntrawordEmphasis(markdown)) {}

  Collected Run(cmark_node* document) {
    cmark_node* node = cmark_node_first_child(document);
    while (node != nullptr) {
      bool descend = false;
      switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
          VisitLeaf(node);
          break;
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_LIST:
        case CMARK_NODE_ITEM:
          descend = true;
          break;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_THEMATIC_BREAK:
          break;
        default:  // tables and other extension blocks: inline content in cells
          VisitInlines(node, typography_, emphasis_);
          break;
      }
      cmark_node* first = descend ? cmark_node_first_child(node) : nullptr;
      if (first != nullptr) {
        node = first;
        continue;
      }
      while (node != document && cmark_node_next(node) == nullptr) node = cmark_node_parent(node);
      node = node == document ? nullptr : cmark_node_next(node);
    }
    return std::move(out_);
  }

 private:
  void VisitLeaf(cmark_node* node) {
    const std::string_view source =
        lines_.Lines(cmark_node_get_start_line(node), cmark_node_get_end_line(node));
    VisitInlines(node, typography_ && internal::MayNeedTypography(source),
                 emphasis_ && MayHaveIntrawordEmphasis(source));
    if (cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH) {
      if (source.find(':') != std::string_view::npos) out_.paragraphs.push_back(node);
    } else if (std::string id = internal::TakeExplicitHeadingId(node); !id.empty()) {
      out_.id_headings.push_back(node);
      out_.ids.push_back(std::move(id));
    }
  }

  void VisitInlines(cmark_node* block, bool texts, bool emphases) {
    if (!texts && !emphases) return;
    cmark_iter* iter = cmark_iter_new(block);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter);
      const cmark_node_type type = cmark_node_get_type(node);
      if (type == CMARK_NODE_TEXT) {
        if (texts) out_.texts.push_back(node);
      } else if ((type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG) &&
                 event == CMARK_EVENT_EXIT && emphases) {
        out_.emphases.push_back(node);
      }
    }
    cmark_iter_free(iter);
  }

  SourceLines lines_;
  const bool typography_;
  const bool emphasis_;
  Collected out_;
};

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

  Collected found = Collector(markdown).Run(document);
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
