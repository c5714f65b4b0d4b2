/*
 * Builds a TemplateSet from one template text by recursive descent over the token vector from Lex.
 * Run reads the top level and sends define clauses to trees of their own. TextOrAction, Action,
 * Control, Pipeline, Command, Operand and Term descend through the grammar, all moving one index
 * over the tokens and backing up a token where a rule looked ahead. Errors are thrown as
 * ParseFailure from any depth and caught once in Parse. Along the way the parser tracks declared
 * variables, enclosing ranges and nesting depth, and records each function name once.
 */
#include "framework/view/parser.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "framework/view/format.h"
#include "framework/view/lexer.h"
#include "framework/view/number.h"

namespace vantry::view::internal {

namespace {

// Carries the finished message out of any depth; Parse is the only place that catches it.
struct ParseFailure {
  std::string message;
};

// What textOrAction found when it is not a node: the end or else of a control.
enum class Marker { None, End, Else };

struct Item {
  NodePtr node;
  Marker marker = Marker::None;
  size_t pos = 0;
};

// Whether a tree holds nothing but blank text: such a tree may be replaced by
// a later definition of the same name.
bool IsEmptyTree(const Node* node) {
  // A list is empty when every child is, and text when it holds only white space; any action makes
  // the tree non-empty.
  if (node == nullptr) return true;
  switch (node->type) {
    case NodeType::List:
      return std::all_of(static_cast<const ListNode*>(node)->nodes.begin(),
                         static_cast<const ListNode*>(node)->nodes.end(),
                         [](const NodePtr& n) { return IsEmptyTree(n.get()); });
    case NodeType::Text: {
      const std::string& text = static_cast<const TextNode*>(node)->text;
      return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
    }
    default:
      return false;
  }
}

class Parser {
 public:
  Parser(std::string_view name, std::shared_ptr<const std::string> text, std::string_view left,
         std::string_view right)
      : name_(name), text_(std::move(text)), left_(left), right_(right) {
    // The lexer runs once up front; its tokens are views into *text_, which text_ keeps alive.
    tokens_ = Lex(*text_, left, right);
    set_ = std::make_shared<TemplateSet>();
    set_->name = name_;
  }

  std::shared_ptr<const TemplateSet> Run() {
    vars_ = {"$"};
    auto root = std::make_unique<ListNode>(0);
    while (PeekNonSpace().type != TokenType::Eof) {
      // A left delimiter is looked past to see whether define follows; if not, i_ is restored so
      // that TextOrAction reads the action from its start.
      if (Peek().type == TokenType::LeftDelim) {
        size_t save = i_;
        Next();
        if (NextNonSpace().type == TokenType::Define) {
          ParseDefinition();
          continue;
        }
        i_ = save;
      }
      Item item = TextOrAction();
      if (item.marker != Marker::None) Errorf("unexpected " + MarkerText(item.marker));
      root->nodes.push_back(std::move(item.node));
    }
    // The main tree is added last, so a define of the same name seen earlier wins over a blank
    // main text and clashes with a non-blank one.
    AddTree(name_, std::move(root));
    return set_;
  }

 private:
  // Token access. The token list always ends with Eof or Error, which are
  // returned again when read past.
  // Like the tokens read, a token looked at sets the line of errors.
  const Token& Peek() {
    // Reading past the end yields the last token, which is Eof or Error.
    const Token& t = tokens_[std::min(i_, tokens_.size() - 1)];
    last_line_ = t.line;
    return t;
  }
  const Token& Next() {
    const Token& t = tokens_[std::min(i_, tokens_.size() - 1)];
    // i_ never passes the token count, so one Backup after any read makes the next read return the
    // same token again.
    if (i_ < tokens_.size()) ++i_;
    last_line_ = t.line;
    return t;
  }
  void Backup() {
    if (i_ > 0) --i_;
  }
  const Token& NextNonSpace() {
    while (Peek().type == TokenType::Space) Next();
    return Next();
  }
  const Token& PeekNonSpace() {
    while (Peek().type == TokenType::Space) Next();
    return Peek();
  }

  [[noreturn]] void Errorf(const std::string& message) {
    // Every message reads "template: NAME:LINE: message", with LINE taken from the last token
    // looked at.
    throw ParseFailure{"template: " + name_ + ":" + std::to_string(last_line_) + ": " + message};
  }

  [[noreturn]] void Unexpected(const Token& token, std::string_view context) {
    if (token.type == TokenType::Error) {
      std::string extra;
      // When an error token lies on another line than its action's start, that start is appended:
      // "unclosed action" becomes "unclosed action started at NAME:3", and other messages gain "
      // in action started at NAME:3".
      if (action_line_ != 0 && action_line_ != token.line) {
        extra = " in action started at " + name_ + ":" + std::to_string(action_line_);
        if (token.message.ends_with(" action"))
          extra = extra.substr(std::string(" in action").size());
      }
      Errorf(token.message + extra);
    }
    Errorf("unexpected " + Describe(token) + " in " + std::string(context));
  }

  const Token& Expect(TokenType type, std::string_view context) {
    const Token& t = NextNonSpace();
    if (t.type != type) Unexpected(t, context);
    return t;
  }

  std::string MarkerText(Marker m) const {
    return left_ + (m == Marker::End ? "end" : "else") + right_;
  }

  // Guards the recursion of nested pipelines and control structures.
  class DepthGuard {
   public:
    // The count rises on entry and falls in the destructor, also while an error unwinds through
    // it; going past kMaxParseDepth levels fails.
    explicit DepthGuard(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxParseDepth) p_.Errorf("max expression depth exceeded");
    }
    ~DepthGuard() { --p_.depth_; }

   private:
    Parser& p_;
  };

  void AddTree(const std::string& tree_name, std::unique_ptr<ListNode> root) {
    // An absent or blank tree of this name is replaced; a blank new tree leaves a non-blank one in
    // place; two non-blank trees are an error.
    auto& slot = set_->trees[tree_name];
    if (slot && !IsEmptyTree(slot->root.get())) {
      if (IsEmptyTree(root.get())) return;
      Errorf("template: multiple definition of template " + GoQuote(tree_name));
    }
    auto tree = std::make_shared<Tree>();
    tree->name = tree_name;
    tree->parse_name = name_;
    tree->text = text_;
    tree->root = std::move(root);
    slot = std::move(tree);
  }

  // The body of a define or block clause: a tree of its own with fresh variables.
  std::unique_ptr<ListNode> ParseSubTree(std::string_view context) {
    // A define or block body sees only '$' and no enclosing range, so outer variables are
    // undefined there, and break or continue fail unless the body has its own range. Both are
    // restored once the body is parsed.
    auto saved_vars = std::exchange(vars_, {"$"});
    int saved_range = std::exchange(range_depth_, 0);
    // Only an end may close the body; an else fails here.
    auto [list, end] = ItemList();
    if (end.marker != Marker::End)
      Errorf("unexpected " + MarkerText(end.marker) + " in " + std::string(context));
    vars_ = std::move(saved_vars);
    range_depth_ = saved_range;
    // A structured binding is not moved from implicitly (clang refuses the copy).
    return std::unique_ptr<ListNode>(std::move(list));
  }

  void ParseDefinition() {
    constexpr std::string_view kContext = "define clause";
    const Token& name_token = NextNonSpace();
    if (name_token.type != TokenType::String && name_token.type != TokenType::RawString)
      Unexpected(name_token, kContext);
    std::string tree_name = UnquoteOrFail(name_token.val);
    Expect(TokenType::RightDelim, kContext);
    AddTree(tree_name, ParseSubTree(kContext));
  }

  std::string UnquoteOrFail(std::string_view quoted) {
    std::string out;
    if (!Unquote(quoted, &out)) Errorf("invalid syntax");
    return out;
  }

  std::pair<std::unique_ptr<ListNode>, Item> ItemList() {
    auto list = std::make_unique<ListNode>(PeekNonSpace().pos);
    while (PeekNonSpace().type != TokenType::Eof) {
      Item item = TextOrAction();
      // The marker item goes back to the caller, which decides whether an end or an else is
      // allowed there.
      if (item.marker != Marker::None) return {std::move(list), std::move(item)};
      list->nodes.push_back(std::move(item.node));
    }
    Errorf("unexpected EOF");
  }

  Item TextOrAction() {
    const Token& t = NextNonSpace();
    if (t.type == TokenType::Text)
      return Item{std::make_unique<TextNode>(t.pos, std::string(t.val))};
    if (t.type == TokenType::LeftDelim) {
      // The line of the innermost open action is kept for Unexpected and restored afterwards, so
      // nested actions report their own start.
      int saved = std::exchange(action_line_, t.line);
      Item item = Action();
      action_line_ = saved;
      return item;
    }
    Unexpected(t, "input");
  }

  Item Action() {
    const Token& t = NextNonSpace();
    switch (t.type) {
      case TokenType::Block:
        return Item{BlockControl()};
      case TokenType::Break:
      case TokenType::Continue:
        return Item{LoopControl(t)};
      case TokenType::Else:
        return ElseControl();
      case TokenType::End:
        return Item{nullptr, Marker::End, Expect(TokenType::RightDelim, "end").pos};
      case TokenType::If:
        return Item{Control(NodeType::If, "if")};
      case TokenType::Range:
        return Item{Control(NodeType::Range, "range")};
      case TokenType::Template:
        return Item{TemplateControl()};
      case TokenType::With:
        return Item{Control(NodeType::With, "with")};
      default:
        break;
    }
    // No keyword: the token is put back so that Pipeline reads it as the first operand; the
    // ActionNode takes its position and line.
    Backup();
    const Token& start = Peek();
    size_t pos = start.pos;
    int line = start.line;
    return Item{
        std::make_unique<ActionNode>(pos, line, Pipeline("command", TokenType::RightDelim))};
  }

  NodePtr LoopControl(const Token& keyword) {
    bool is_break = keyword.type == TokenType::Break;
    std::string name = left_ + (is_break ? "break" : "continue") + right_;
    size_t pos = keyword.pos;
    int line = keyword.line;
    const Token& t = NextNonSpace();
    if (t.type != TokenType::RightDelim) Unexpected(t, name);
    // Checked after the delimiter, so "${break x}" reports the stray token first.
    if (range_depth_ == 0) Errorf(name + " outside " + left_ + "range" + right_);
    if (is_break) return std::make_unique<BreakNode>(pos, line);
    return std::make_unique<ContinueNode>(pos, line);
  }

  Item ElseControl() {
    const Token& peek = PeekNonSpace();
    // For "else if" and "else with" the keyword is left unread so that Control can consume it; any
    // other else must close its action at once.
    if (peek.type == TokenType::If || peek.type == TokenType::With)
      return Item{nullptr, Marker::Else, peek.pos};
    return Item{nullptr, Marker::Else, Expect(TokenType::RightDelim, "else").pos};
  }

  // if, range and with: "pipeline} list [${else} list] ${end}", with "else if"
  // and "else with" read as an else holding one nested control.
  NodePtr Control(NodeType type, std::string_view context) {
    DepthGuard guard(*this);
    // Variables declared in the pipeline or the body are dropped when the control ends, so they
    // are visible only inside it, its else included.
    size_t saved_vars = vars_.size();
    auto pipe = Pipeline(context, TokenType::RightDelim);
    auto node = std::make_unique<BranchNode>(type, pipe->pos, pipe->line);
    node->pipe = std::move(pipe);
    // Only the main list counts as inside the range, so break or continue in a range's else fail.
    if (type == NodeType::Range) ++range_depth_;
    auto [list, next] = ItemList();
    if (type == NodeType::Range) --range_depth_;
    node->list = std::move(list);
    if (next.marker == Marker::Else) {
      // else if under if, or else with under with, nests a new control as the only node of the
      // else list. Its own end closes the whole chain, so "${if a}x${else if b}y${end}" needs one
      // end. else with under if, or else if under with, is read by ItemList and rejected as
      // unexpected.
      if ((type == NodeType::If && Peek().type == TokenType::If) ||
          (type == NodeType::With && Peek().type == TokenType::With)) {
        Next();
        node->else_list = std::make_unique<ListNode>(next.pos);
        node->else_list->nodes.push_back(Control(type, context));
      } else {
        auto [else_list, end] = ItemList();
        // After a plain else only an end may follow; a second else fails.
        if (end.marker != Marker::End) Errorf("expected end; found " + MarkerText(end.marker));
        node->else_list = std::move(else_list);
      }
    }
    vars_.resize(saved_vars);
    return node;
  }

  std::string TemplateName(const Token& t, std::string_view context) {
    if (t.type != TokenType::String && t.type != TokenType::RawString) Unexpected(t, context);
    return UnquoteOrFail(t.val);
  }

  NodePtr TemplateControl() {
    constexpr std::string_view kContext = "template clause";
    const Token& t = NextNonSpace();
    size_t pos = t.pos;
    int line = t.line;
    std::string tree_name = TemplateName(t, kContext);
    std::unique_ptr<PipeNode> pipe;
    // An optional argument pipeline; the token read to test for it is put back.
    if (NextNonSpace().type != TokenType::RightDelim) {
      Backup();
      pipe = Pipeline(kContext, TokenType::RightDelim);
    }
    return std::make_unique<TemplateNode>(pos, line, std::move(tree_name), std::move(pipe));
  }

  NodePtr BlockControl() {
    constexpr std::string_view kContext = "block clause";
    DepthGuard guard(*this);
    const Token& t = NextNonSpace();
    size_t pos = t.pos;
    int line = t.line;
    std::string tree_name = TemplateName(t, kContext);
    // block requires a pipeline, parses its body as a separate tree, and returns a call to that
    // tree, as a template action would.
    auto pipe = Pipeline(kContext, TokenType::RightDelim);
    AddTree(tree_name, ParseSubTree(kContext));
    return std::make_unique<TemplateNode>(pos, line, std::move(tree_name), std::move(pipe));
  }

  bool IsDeclared(std::string_view var) const {
    return std::find(vars_.begin(), vars_.end(), var) != vars_.end();
  }

  std::unique_ptr<PipeNode> Pipeline(std::string_view context, TokenType end) {
    DepthGuard guard(*this);
    const Token& first = PeekNonSpace();
    auto pipe = std::make_unique<PipeNode>(first.pos, first.line);
    // Declarations: "$x :=", "$x =", and in a range "$i, $v :=".
    while (PeekNonSpace().type == TokenType::Variable) {
      // The position is saved so that a variable which turns out not to be declared here can be
      // re-read as an operand.
      size_t before = i_;
      const Token& v = Next();
      const Token& after = Peek();
      const Token& next = PeekNonSpace();
      if (next.type == TokenType::Assign || next.type == TokenType::Declare) {
        pipe->is_assign = next.type == TokenType::Assign;
        NextNonSpace();
        // = only assigns an existing variable, while := declares one; the name is pushed in either
        // case.
        if (pipe->is_assign && !IsDeclared(v.val)) Errorf("undefined variable " + GoQuote(v.val));
        pipe->decl.push_back(
            std::make_unique<VariableNode>(v.pos, std::vector{std::string(v.val)}));
        vars_.emplace_back(v.val);
        break;
      }
      if (next.type == TokenType::Char && next.val == ",") {
        NextNonSpace();
        pipe->decl.push_back(
            std::make_unique<VariableNode>(v.pos, std::vector{std::string(v.val)}));
        vars_.emplace_back(v.val);
        // A comma is allowed only in a range and only once, as in "range $i, $v := .List";
        // anything else after it fails.
        if (context == "range" && pipe->decl.size() < 2) {
          TokenType t = PeekNonSpace().type;
          if (t == TokenType::Variable || t == TokenType::RightDelim || t == TokenType::RightParen)
            continue;
          Errorf("range can only initialize variables");
        }
        Errorf("too many declarations in " + std::string(context));
      }
      (void)after;
      i_ = before;
      break;
    }
    bool after_pipe = false;
    while (true) {
      const Token& t = NextNonSpace();
      // after_pipe set by the previous Command means a '|' was followed directly by the end, as in
      // "${.x |}".
      if (t.type == end) {
        if (after_pipe) Errorf("missing command after | in " + std::string(context));
        CheckPipeline(*pipe, context);
        return pipe;
      }
      switch (t.type) {
        case TokenType::Bool:
        case TokenType::CharConstant:
        case TokenType::Dot:
        case TokenType::Field:
        case TokenType::Identifier:
        case TokenType::Number:
        case TokenType::Nil:
        case TokenType::RawString:
        case TokenType::String:
        case TokenType::Variable:
        case TokenType::LeftParen:
          Backup();
          after_pipe = false;
          pipe->cmds.push_back(Command(after_pipe));
          break;
        default:
          Unexpected(t, context);
      }
    }
  }

  void CheckPipeline(const PipeNode& pipe, std::string_view context) {
    if (pipe.cmds.empty()) Errorf("missing value for " + std::string(context));
    // Stages after the first may not start with a literal, nil or dot: "${.x | 3}" fails at stage
    // 2.
    for (size_t i = 1; i < pipe.cmds.size(); ++i) {
      switch (pipe.cmds[i]->args.front()->type) {
        case NodeType::Bool:
        case NodeType::Dot:
        case NodeType::Nil:
        case NodeType::Number:
        case NodeType::String:
          Errorf("non executable command in pipeline stage " + std::to_string(i + 1));
        default:
          break;
      }
    }
  }

  // One command: operands up to a '|' (which sets `ended_with_pipe`) or the end.
  std::unique_ptr<CommandNode> Command(bool& ended_with_pipe) {
    auto cmd = std::make_unique<CommandNode>(PeekNonSpace().pos);
    while (true) {
      PeekNonSpace();
      // Operand returns null when the next token is not a term, leaving it to the test below.
      if (NodePtr operand = Operand()) cmd->args.push_back(std::move(operand));
      // Operands must be separated by a Space token: in `"a""b"` the second string arrives here
      // and fails as an unexpected operand.
      const Token& t = Next();
      if (t.type == TokenType::Space) continue;
      if (t.type == TokenType::RightDelim || t.type == TokenType::RightParen) {
        Backup();
      } else if (t.type == TokenType::Pipe) {
        ended_with_pipe = true;
      } else {
        Unexpected(t, "operand");
      }
      break;
    }
    if (cmd->args.empty()) Errorf("empty command");
    return cmd;
  }

  NodePtr Operand() {
    NodePtr node = Term();
    // Field tokens written right after a term, with no space, belong to it: "$x.a.b" becomes one
    // VariableNode with ident {"$x", "a", "b"}, and ".A.B" becomes one FieldNode.
    if (!node || Peek().type != TokenType::Field) return node;
    std::vector<std::string> fields;
    while (Peek().type == TokenType::Field) fields.emplace_back(Next().val.substr(1));
    switch (node->type) {
      case NodeType::Field: {
        auto* field = static_cast<FieldNode*>(node.get());
        field->ident.insert(field->ident.end(), fields.begin(), fields.end());
        return node;
      }
      case NodeType::Variable: {
        auto* var = static_cast<VariableNode*>(node.get());
        var->ident.insert(var->ident.end(), fields.begin(), fields.end());
        return node;
      }
      case NodeType::Bool:
      case NodeType::String:
      case NodeType::Number:
      case NodeType::Nil:
      case NodeType::Dot:
        Errorf("unexpected . after term " + GoQuote(node->String()));
      // Identifiers and parenthesized pipelines take the fields as a ChainNode, e.g. "(.M).Name".
      default: {
        size_t pos = node->pos;
        auto chain = std::make_unique<ChainNode>(pos, std::move(node));
        chain->fields = std::move(fields);
        return chain;
      }
    }
  }

  NodePtr Term() {
    const Token& t = NextNonSpace();
    switch (t.type) {
      case TokenType::Identifier:
        // Function names are recorded at parse time.
        NoteFunction(t);
        return std::make_unique<IdentifierNode>(t.pos, std::string(t.val));
      case TokenType::Dot:
        return std::make_unique<DotNode>(t.pos);
      case TokenType::Nil:
        return std::make_unique<NilNode>(t.pos);
      case TokenType::Variable:
        if (!IsDeclared(t.val)) Errorf("undefined variable " + GoQuote(t.val));
        return std::make_unique<VariableNode>(t.pos, std::vector{std::string(t.val)});
      case TokenType::Field:
        return std::make_unique<FieldNode>(t.pos, std::vector{std::string(t.val.substr(1))});
      case TokenType::Bool:
        return std::make_unique<BoolNode>(t.pos, t.val == "true");
      case TokenType::CharConstant:
      case TokenType::Number: {
        std::string error;
        // Numbers and character constants are converted now, so a bad literal is a parse error.
        auto value = ParseNumber(t.val, t.type == TokenType::CharConstant, &error);
        if (!value) Errorf(error);
        return std::make_unique<NumberNode>(t.pos, std::string(t.val), std::move(*value));
      }
      case TokenType::LeftParen:
        return Pipeline("parenthesized pipeline", TokenType::RightParen);
      case TokenType::String:
      case TokenType::RawString:
        return std::make_unique<StringNode>(t.pos, std::string(t.val), UnquoteOrFail(t.val));
      default:
        Backup();
        return nullptr;
    }
  }

  void NoteFunction(const Token& t) {
    // Each name is kept once, so functions lists names in order of first use, each with that use's
    // line.
    if (seen_functions_.insert(std::string(t.val)).second)
      set_->functions.push_back(FunctionUse{std::string(t.val), t.line});
  }

  std::string name_;
  std::shared_ptr<const std::string> text_;
  std::string left_;
  std::string right_;
  std::vector<Token> tokens_;
  size_t i_ = 0;
  int last_line_ = 1;
  int action_line_ = 0;
  int range_depth_ = 0;
  int depth_ = 0;
  // Declared variable names with the innermost last; Control truncates it on exit.
  std::vector<std::string> vars_;
  std::set<std::string, std::less<>> seen_functions_;
  std::shared_ptr<TemplateSet> set_;
};

}  // namespace

ParseResult Parse(std::string_view name, std::shared_ptr<const std::string> text,
                  std::string_view left_delim, std::string_view right_delim) {
  ParseResult result;
  try {
    result.set = Parser(name, std::move(text), left_delim, right_delim).Run();
  } catch (const ParseFailure& failure) {
    // On failure only the message is stored.
    result.error = failure.message;
  }
  return result;
}

}  // namespace vantry::view::internal
