// No emphasis inside words: "snake*case*name" keeps its asterisks. The parser
// already refuses '_' inside words; '*' directly after an ASCII letter or digit
// is undone here. Other scripts are left alone: Chinese text is written without
// blanks, and emphasis there must keep working.
#include "framework/markdown/passes.h"

namespace vantry::markdown::internal {

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void UndoIntrawordEmphasis(cmark_node* emphasis) {
  cmark_node* prev = cmark_node_previous(emphasis);
  if (prev == nullptr || cmark_node_get_type(prev) != CMARK_NODE_TEXT) return;
  const std::string_view before = Literal(prev);
  if (before.empty() || !IsAsciiAlnum(before.back())) return;

  const char* delimiter = cmark_node_get_type(emphasis) == CMARK_NODE_STRONG ? "**" : "*";
  cmark_node_insert_before(emphasis, NewText(delimiter));
  while (cmark_node* child = cmark_node_first_child(emphasis)) {
    cmark_node_insert_before(emphasis, child);
  }
  cmark_node_insert_before(emphasis, NewText(delimiter));
  cmark_node_free(emphasis);
}

}  // namespace vantry::markdown::internal
