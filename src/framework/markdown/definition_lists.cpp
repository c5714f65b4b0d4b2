// Definition lists:
//
//   Term
//   : Definition
//
// becomes <dl>\n<dt>Term</dt>\n<dd>Definition</dd>\n</dl>. Several term lines
// may precede the definitions; a line that does not start with ": " continues
// the definition above it; a definition paragraph after a blank line adds to
// the list before it (or turns the plain paragraph before it into terms).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/markdown/passes.h"

namespace vantry::markdown::internal {

namespace {

// One line of a paragraph: its first inline and the SOFTBREAK that ends it
// (nullptr for the last line).
struct Line {
  cmark_node* first;
  cmark_node* end;
};

std::vector<Line> SplitLines(cmark_node* paragraph) {
  std::vector<Line> lines;
  cmark_node* start = cmark_node_first_child(paragraph);
  for (cmark_node* n = start; n != nullptr; n = cmark_node_next(n)) {
    if (cmark_node_get_type(n) == CMARK_NODE_SOFTBREAK) {
      lines.push_back({start, n});
      start = cmark_node_next(n);
    }
  }
  if (start != nullptr) lines.push_back({start, nullptr});
  return lines;
}

bool IsDefinitionLine(const Line& line) {
  if (line.first == nullptr || line.first == line.end) return false;
  if (cmark_node_get_type(line.first) != CMARK_NODE_TEXT) return false;
  const std::string_view text = Literal(line.first);
  return text.size() >= 2 && text[0] == ':' && (text[1] == ' ' || text[1] == '\t');
}

bool HasDefinitionLine(const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (IsDefinitionLine(line)) return true;
  }
  return false;
}

bool StartsDefinition(cmark_node* node) {
  return node != nullptr && IsDefinitionLine({node, nullptr});
}

// A cheap look before splitting: does any line of the paragraph start with ": "?
bool MayHoldDefinitions(cmark_node* paragraph) {
  cmark_node* first = cmark_node_first_child(paragraph);
  if (StartsDefinition(first)) return true;
  for (cmark_node* n = first; n != nullptr; n = cmark_node_next(n)) {
    if (cmark_node_get_type(n) == CMARK_NODE_SOFTBREAK && StartsDefinition(cmark_node_next(n)))
      return true;
  }
  return false;
}

void StripDefinitionMarker(cmark_node* text) {
  std::string_view rest = Literal(text).substr(1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  SetLiteral(text, std::string(rest));
}

class DefinitionListBuilder {
 public:
  explicit DefinitionListBuilder(const RenderContext& ctx) : ctx_(ctx) {}

  void Visit(cmark_node* paragraph) {
    if (!MayHoldDefinitions(paragraph)) return;
    const std::vector<Line> lines = SplitLines(paragraph);
    if (lines.empty() || !HasDefinitionLine(lines)) return;
    std::string* items = ListBefore(paragraph);
    if (items == nullptr) {
      if (IsDefinitionLine(lines.front())) {
        // Definitions after a blank line: the plain paragraph before them holds the terms.
        cmark_node* prev = cmark_node_previous(paragraph);
        if (prev == nullptr || cmark_node_get_type(prev) != CMARK_NODE_PARAGRAPH) return;
        const std::vector<Line> term_lines = SplitLines(prev);
        if (term_lines.empty() || HasDefinitionLine(term_lines)) return;
        items = &StartListAt(prev);
        AppendTerms(term_lines, term_lines.size(), *items);
        cmark_node_free(prev);  // its inlines are rendered; only soft breaks remain
      } else {
        items = &StartListAt(paragraph);
      }
    }
    size_t first_definition = 0;
    while (!IsDefinitionLine(lines[first_definition])) ++first_definition;
    AppendTerms(lines, first_definition, *items);
    AppendDefinitions(lines, first_definition, *items);
    cmark_node_free(paragraph);
  }

  // Writes the collected items into the list blocks.
  void Finish() {
    for (auto& [block, items] : lists_) SetLiteral(block, "<dl>\n" + items + "</dl>\n");
  }

 private:
  // The items of the list block directly before `paragraph`, if there is one.
  std::string* ListBefore(cmark_node* paragraph) {
    auto it = lists_.find(cmark_node_previous(paragraph));
    return it == lists_.end() ? nullptr : &it->second;
  }

  // A new, empty list block placed before `node`.
  std::string& StartListAt(cmark_node* node) {
    cmark_node* block = NewBlockHtml("");
    cmark_node_insert_before(node, block);
    return lists_[block];
  }

  void AppendTerms(const std::vector<Line>& lines, size_t count, std::string& items) {
    for (size_t i = 0; i < count; ++i) {
      items += "<dt>" + RenderInlines(lines[i].first, lines[i].end, ctx_) + "</dt>\n";
    }
  }

  void AppendDefinitions(const std::vector<Line>& lines, size_t from, std::string& items) {
    for (size_t i = from; i < lines.size();) {
      size_t next = i + 1;
      while (next < lines.size() && !IsDefinitionLine(lines[next])) ++next;
      StripDefinitionMarker(lines[i].first);
      // Continuation lines stay joined by their soft breaks.
      items += "<dd>" + RenderInlines(lines[i].first, lines[next - 1].end, ctx_) + "</dd>\n";
      i = next;
    }
  }

  const RenderContext& ctx_;
  std::unordered_map<cmark_node*, std::string> lists_;
};

}  // namespace

void BuildDefinitionLists(const std::vector<cmark_node*>& paragraphs, const RenderContext& ctx) {
  DefinitionListBuilder builder(ctx);
  for (cmark_node* paragraph : paragraphs) builder.Visit(paragraph);
  builder.Finish();
}

}  // namespace vantry::markdown::internal
