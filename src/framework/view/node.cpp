/*
 * Writes each node type back as template text for messages, and maps a node's byte offset to a
 * name, line and column. The String methods recurse through their children, so a list, branch or
 * pipe prints its whole subtree.
 */
#include "framework/view/node.h"

#include <algorithm>

#include "framework/view/format.h"

namespace vantry::view::internal {

namespace {

// Prefixes each name with a dot: {"a", "b"} gives ".a.b".
std::string JoinFields(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += "." + name;
  return out;
}

}  // namespace

std::string ListNode::String() const {
  std::string out;
  for (const auto& n : nodes) out += n->String();
  return out;
}

std::string TextNode::String() const {
  return GoQuote(text);
}

std::string VariableNode::String() const {
  // ident must hold at least the variable's own name; later entries are field names, so {"$x",
  // "a"} prints "$x.a".
  std::string out = ident.front();
  for (size_t i = 1; i < ident.size(); ++i) out += "." + ident[i];
  return out;
}

std::string CommandNode::String() const {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    // A pipe used as an argument came from parentheses, so it is printed inside them again.
    if (args[i]->type == NodeType::Pipe) {
      out += "(" + args[i]->String() + ")";
    } else {
      out += args[i]->String();
    }
  }
  return out;
}

std::string PipeNode::String() const {
  std::string out;
  if (!decl.empty()) {
    for (size_t i = 0; i < decl.size(); ++i) {
      if (i > 0) out += ", ";
      out += decl[i]->String();
    }
    out += is_assign ? " = " : " := ";
  }
  for (size_t i = 0; i < cmds.size(); ++i) {
    if (i > 0) out += " | ";
    out += cmds[i]->String();
  }
  return out;
}

std::string ActionNode::String() const {
  return "${" + pipe->String() + "}";
}

std::string FieldNode::String() const {
  return JoinFields(ident);
}

std::string ChainNode::String() const {
  std::string out = node->String();
  if (node->type == NodeType::Pipe) out = "(" + out + ")";
  return out + JoinFields(fields);
}

std::string BranchNode::String() const {
  // Only If and Range are tested; any other type prints as with.
  std::string_view keyword = type == NodeType::If      ? "if"
                             : type == NodeType::Range ? "range"
                                                       : "with";
  std::string out = "${" + std::string(keyword) + " " + pipe->String() + "}" + list->String();
  if (else_list) out += "${else}" + else_list->String();
  return out + "${end}";
}

std::string TemplateNode::String() const {
  std::string out = "${template " + GoQuote(name);
  if (pipe) out += " " + pipe->String();
  return out + "}";
}

std::string Tree::Location(const Node& node) const {
  std::string_view src = text ? std::string_view(*text) : std::string_view();
  size_t pos = std::min(node.pos, src.size());
  std::string_view before = src.substr(0, pos);
  int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  size_t nl = before.rfind('\n');
  size_t col = nl == std::string_view::npos ? pos : pos - nl - 1;
  return parse_name + ":" + std::to_string(line) + ":" + std::to_string(col);
}

}  // namespace vantry::view::internal
