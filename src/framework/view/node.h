// The parse tree of a template: a closed set of node types, built once by the
// parser and only read afterwards, so that one tree serves any number of
// concurrent executions.
//
// A Tree owns its nodes and shares the source text (kept for the line and
// column of execution errors). A TemplateSet is what one template text parses
// into: its main tree plus the trees of its define and block clauses.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/value/value.h"

namespace vantry::view::internal {

enum class NodeType {
  Text,
  Action,
  Bool,
  Break,
  Chain,
  Command,
  Continue,
  Dot,
  Field,
  Identifier,
  If,
  List,
  Nil,
  Number,
  Pipe,
  Range,
  String,
  Template,
  Variable,
  With,
};

struct Node {
  Node(NodeType t, size_t p) : type(t), pos(p) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // The node written back as template source (for error messages).
  virtual std::string String() const = 0;

  const NodeType type;
  const size_t pos;  // byte offset of the node in its source
};

using NodePtr = std::unique_ptr<Node>;

struct ListNode final : Node {
  explicit ListNode(size_t p) : Node(NodeType::List, p) {}
  std::string String() const override;
  std::vector<NodePtr> nodes;
};

struct TextNode final : Node {
  TextNode(size_t p, std::string t) : Node(NodeType::Text, p), text(std::move(t)) {}
  std::string String() const override;
  std::string text;
};

struct VariableNode final : Node {
  VariableNode(size_t p, std::vector<std::string> i)
      : Node(NodeType::Variable, p), ident(std::move(i)) {}
  std::string String() const override;
  std::vector<std::string> ident;  // "$x" then the field names that follow it
};

struct CommandNode final : Node {
  explicit CommandNode(size_t p) : Node(NodeType::Command, p) {}
  std::string String() const override;
  std::vector<NodePtr> args;  // the operands in order; args[0] is the command's head
};

struct PipeNode final : Node {
  PipeNode(size_t p, int l) : Node(NodeType::Pipe, p), line(l) {}
  std::string String() const override;
  int line;
  bool is_assign = false;  // "$x = …" rather than "$x := …"
  std::vector<std::unique_ptr<VariableNode>> decl;
  std::vector<std::unique_ptr<CommandNode>> cmds;
};

struct ActionNode final : Node {
  ActionNode(size_t p, int l, std::unique_ptr<PipeNode> pp)
      : Node(NodeType::Action, p), line(l), pipe(std::move(pp)) {}
  std::string String() const override;
  int line;
  std::unique_ptr<PipeNode> pipe;
};

struct IdentifierNode final : Node {
  IdentifierNode(size_t p, std::string n) : Node(NodeType::Identifier, p), name(std::move(n)) {}
  std::string String() const override { return name; }
  std::string name;  // a function name
};

struct DotNode final : Node {
  explicit DotNode(size_t p) : Node(NodeType::Dot, p) {}
  std::string String() const override { return "."; }
};

struct NilNode final : Node {
  explicit NilNode(size_t p) : Node(NodeType::Nil, p) {}
  std::string String() const override { return "nil"; }
};

struct FieldNode final : Node {
  FieldNode(size_t p, std::vector<std::string> i) : Node(NodeType::Field, p), ident(std::move(i)) {}
  std::string String() const override;
  std::vector<std::string> ident;  // the names without their dots
};

// A term followed by fields: "(pipeline).Field" and the like.
struct ChainNode final : Node {
  ChainNode(size_t p, NodePtr n) : Node(NodeType::Chain, p), node(std::move(n)) {}
  std::string String() const override;
  NodePtr node;
  std::vector<std::string> fields;
};

struct BoolNode final : Node {
  BoolNode(size_t p, bool v) : Node(NodeType::Bool, p), value(v) {}
  std::string String() const override { return value ? "true" : "false"; }
  bool value;
};

// A number literal: an Int or a Float, by the rules of the literal forms.
struct NumberNode final : Node {
  NumberNode(size_t p, std::string t, Value v)
      : Node(NodeType::Number, p), text(std::move(t)), value(std::move(v)) {}
  std::string String() const override { return text; }
  std::string text;
  Value value;
};

struct StringNode final : Node {
  StringNode(size_t p, std::string q, std::string t)
      : Node(NodeType::String, p), quoted(std::move(q)), text(std::move(t)) {}
  std::string String() const override { return quoted; }
  std::string quoted;  // as written
  std::string text;    // the value
};

struct BreakNode final : Node {
  BreakNode(size_t p, int l) : Node(NodeType::Break, p), line(l) {}
  std::string String() const override { return "${break}"; }
  int line;
};

struct ContinueNode final : Node {
  ContinueNode(size_t p, int l) : Node(NodeType::Continue, p), line(l) {}
  std::string String() const override { return "${continue}"; }
  int line;
};

// if, range and with share one shape.
struct BranchNode final : Node {
  BranchNode(NodeType t, size_t p, int l) : Node(t, p), line(l) {}
  std::string String() const override;
  int line;
  std::unique_ptr<PipeNode> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> else_list;  // may be null
};

struct TemplateNode final : Node {
  TemplateNode(size_t p, int l, std::string n, std::unique_ptr<PipeNode> pp)
      : Node(NodeType::Template, p), line(l), name(std::move(n)), pipe(std::move(pp)) {}
  std::string String() const override;
  int line;
  std::string name;
  std::unique_ptr<PipeNode> pipe;  // may be null
};

struct Tree {
  std::string name;                         // the template's name
  std::string parse_name;                   // the name of the text it was parsed from
  std::shared_ptr<const std::string> text;  // that text
  std::unique_ptr<ListNode> root;

  // "NAME:LINE:COL" of a node of this tree (COL counted in bytes from 0).
  std::string Location(const Node& node) const;
};

// A function named in a template, remembered so that each render can check
// that it knows every name before running anything.
struct FunctionUse {
  std::string name;
  int line;
};

struct TemplateSet {
  std::string name;  // the main tree's name
  std::map<std::string, std::shared_ptr<const Tree>, std::less<>> trees;
  std::vector<FunctionUse> functions;  // each name once, first use

  const Tree* Find(std::string_view tree_name) const {
    auto it = trees.find(tree_name);
    return it == trees.end() ? nullptr : it->second.get();
  }
};

}  // namespace vantry::view::internal
