// Explicit heading ids: "## Intro {#intro}" renders as <h2 id="intro">Intro</h2>.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "framework/markdown/passes.h"

namespace vantry::markdown::internal {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Only spaces and tabs are removed. For example, "Intro {#a} \t" becomes "Intro {#a}".
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// An empty id, as in "{#}", or one with a blank or brace, as in "{#a b}", is refused, so the
// heading keeps that text unchanged.
bool IsValidId(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}') return false;
  }
  return true;
}

// The id to use for `wanted`: itself the first time, then wanted-1, wanted-2 …
// skipping any text already taken (also by an explicit id such as "a-1").
class IdAllocator {
 public:
  // Suppose "a" and "a-1" are already used. Then a request for "a" raises n to 1 (taken) and then
  // to 2, and answers "a-2". Because next_suffix_ keeps 2, the next request for "a" starts trying
  // at "a-3".
  std::string Take(const std::string& wanted) {
    std::string id = wanted;
    if (used_.contains(id)) {
      int& n = next_suffix_[wanted];
      do {
        id = wanted + "-" + std::to_string(++n);
      } while (used_.contains(id));
    }
    used_.insert(id);
    return id;
  }

 private:
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, int> next_suffix_;
};

}  // namespace

// Only a trailing TEXT child is checked. For "Intro {#intro}", open is 6 and the id is substr(8,
// 5), which is "intro"; the literal then becomes "Intro". The search uses rfind, so only the last
// "{#" counts.
std::string TakeExplicitHeadingId(cmark_node* heading) {
  cmark_node* last = cmark_node_last_child(heading);
  if (last == nullptr || cmark_node_get_type(last) != CMARK_NODE_TEXT) return {};
  const std::string_view text = TrimRight(Literal(last));
  if (!text.ends_with('}')) return {};
  const size_t open = text.rfind("{#");
  if (open == std::string_view::npos) return {};
  const std::string_view id = text.substr(open + 2, text.size() - open - 3);
  if (!IsValidId(id)) return {};
  // `id` views the node's literal, so it is copied out before SetLiteral replaces that literal.
  std::string result(id);
  SetLiteral(last, TrimRight(text.substr(0, open)));
  return result;
}

void RenderHeadingsWithIds(const std::vector<cmark_node*>& headings,
                           const std::vector<std::string>& ids, const RenderContext& ctx) {
  // A fresh allocator per call keeps ids unique within one document.
  IdAllocator allocator;
  for (size_t i = 0; i < headings.size(); ++i) {
    cmark_node* heading = headings[i];
    const std::string level = std::to_string(cmark_node_get_heading_level(heading));
    std::string html = "<h" + level + " id=\"";
    AppendEscaped(html, allocator.Take(ids[i]));
    html += "\">";
    // This moves the heading's children out, so the heading is left empty and is then swapped for
    // a raw HTML block and freed.
    html += RenderInlines(cmark_node_first_child(heading), nullptr, ctx);
    html += "</h" + level + ">\n";
    cmark_node* block = NewBlockHtml(html);
    cmark_node_replace(heading, block);
    cmark_node_free(heading);
  }
}

}  // namespace vantry::markdown::internal
