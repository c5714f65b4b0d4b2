/*
 * Runs a parsed template set against data and appends the text it produces to a string. Execute
 * first checks that every function the set names exists, lays the global variables over the data,
 * and runs a State over the set's main tree. State walks the nodes, evaluates pipelines and
 * commands, and keeps a stack of variables that each block trims back on exit. Any error is thrown
 * as ExecFailure by Fail, which adds the template name and position, and Execute catches it. The
 * step and output-byte counters live in the shared RenderEnv, so {{template}} calls (a nested
 * State at depth+1) and include (a nested Execute) all count against one set of limits per render.
 */
#include "framework/view/exec.h"

#include <span>
#include <utility>
#include <vector>

#include "framework/value/record.h"
#include "framework/view/builtins.h"
#include "framework/view/format.h"

namespace vantry::view::internal {

namespace {

// A failed run; carries the finished message. Deliberately not a
// std::exception, so that the handlers that turn a function's exception into
// "error calling …" let it pass.
struct ExecFailure {
  // The complete message, already prefixed with template name and position.
  std::string message;
};

// A value met while executing. `missing` marks the result of looking up a map
// key that does not exist: it prints as "<no value>", reads as nil when passed
// on, and looking fields up on it finds nothing again.
struct Eval {
  Value value;
  bool missing = false;
};

// The pipeline's starting value, and the dot of a {{template}} call given no pipeline.
const Eval kMissing{Value(), true};

// Turns a missing value into null before it is passed on as an argument or iterated.
Value Arg(Eval e) {
  return e.missing ? Value() : std::move(e.value);
}

enum class Flow { Normal, Break, Continue };

using Args = std::span<const NodePtr>;

// Only a leading a-z or '_' makes a name unexported; any other first byte counts as exported,
// digits and non-ASCII bytes included.
bool IsExported(std::string_view name) {
  return !name.empty() && !(name[0] >= 'a' && name[0] <= 'z') && name[0] != '_';
}

// A map from the data with the global variables laid over it.
Value WithGlobals(const Value& data, const Map* globals) {
  // Global values win over data keys of the same name: data {a:1, site:"x"} with global site "y"
  // yields {a:1, site:"y"}.
  if (data.IsMap()) {
    if (!globals || globals->empty()) return data;
    // Data handed on by an include usually carries the globals already.
    bool has_all = true;
    for (const auto& [k, v] : *globals) {
      const Value* found = data.Find(k);
      if (!found || found->kind() != v.kind() || !(*found == v)) {
        has_all = false;
        break;
      }
    }
    if (has_all) return data;
    Map merged = data.AsMap();
    for (const auto& [k, v] : *globals) merged.insert_or_assign(k, v);
    return Value(std::move(merged));
  }
  // Null data becomes the globals alone, so fields on dot still resolve to them. Lists, records
  // and other non-map data are returned unchanged, and the globals are then not reachable through
  // dot.
  if (data.IsNull()) return Value(globals ? *globals : Map{});
  return data;
}

// Checked before anything runs, so an unknown function yields no output at all. Only the first
// missing name is reported, with its line.
std::string CheckFunctions(const TemplateSet& set, const RenderEnv& env) {
  for (const FunctionUse& use : set.functions) {
    if (env.render_funcs && env.render_funcs->count(use.name)) continue;
    if (env.registered_funcs && env.registered_funcs->count(use.name)) continue;
    if (FindBuiltin(use.name)) continue;
    return "template: " + set.name + ":" + std::to_string(use.line) + ": function " +
           GoQuote(use.name) + " not defined";
  }
  return {};
}

class State {
 public:
  State(const TemplateSet& set, const Tree& tree, RenderEnv& env, int depth, std::string* out)
      : set_(set), tree_(&tree), env_(env), depth_(depth), out_(out) {}

  // "$" sits at the bottom of the variable stack, so it names the starting dot anywhere in this
  // tree.
  void Run(const Eval& dot) {
    vars_.emplace_back("$", dot);
    Walk(dot, tree_->root.get());
  }

 private:
  // ---- errors and limits --------------------------------------------------

  [[noreturn]] void Fail(const std::string& message) const {
    if (!at_) throw ExecFailure{"template: " + tree_->name + ": " + message};
    std::string context = at_->String();
    // The node text is cut to 20 bytes without splitting a UTF-8 character, then "..." is
    // appended.
    if (context.size() > 20) context = context.substr(0, RuneSafeCut(context, 20)) + "...";
    throw ExecFailure{"template: " + tree_->Location(*at_) + ": executing " + GoQuote(tree_->name) +
                      " at <" + context + ">: " + message};
  }

  static size_t RuneSafeCut(std::string_view s, size_t n) {
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
  }

  void At(const Node* node) { at_ = node; }

  // One counter for the whole render: range iterations, template calls and includes all add to it.
  void Step() {
    if (++env_.steps > env_.limits.max_steps)
      Fail("exceeded the limit of " + std::to_string(env_.limits.max_steps) +
           " range iterations and template calls per render");
  }

  void Write(std::string_view s) {
    // Checked before appending, so *out never grows past the limit.
    if (env_.output_bytes + s.size() > env_.limits.max_output_bytes)
      Fail("output exceeds the limit of " + std::to_string(env_.limits.max_output_bytes) +
           " bytes");
    env_.output_bytes += s.size();
    out_->append(s);
  }

  // ---- variables ----------------------------------------------------------

  const Eval& VarValue(std::string_view name) {
    // Searched from the top, so an inner declaration shadows an outer one of the same name.
    for (size_t i = vars_.size(); i-- > 0;)
      if (vars_[i].first == name) return vars_[i].second;
    Fail("undefined variable: " + std::string(name));
  }

  // Plain assignment (=) changes the nearest existing variable and never declares a new one.
  void SetVar(std::string_view name, Eval value) {
    for (size_t i = vars_.size(); i-- > 0;) {
      if (vars_[i].first == name) {
        vars_[i].second = std::move(value);
        return;
      }
    }
    Fail("undefined variable: " + std::string(name));
  }

  // n counts from the top of the stack: 1 is the last variable pushed, 2 the one below it.
  void SetTopVar(size_t n, Eval value) { vars_[vars_.size() - n].second = std::move(value); }

  // ---- walking the tree ---------------------------------------------------

  Flow Walk(const Eval& dot, const Node* node) {
    At(node);
    switch (node->type) {
      case NodeType::Action: {
        const auto* action = static_cast<const ActionNode*>(node);
        Eval val = EvalPipeline(dot, action->pipe.get());
        // An action that declares or assigns a variable prints nothing.
        if (action->pipe->decl.empty()) PrintValue(node, val);
        return Flow::Normal;
      }
      case NodeType::Break:
        return Flow::Break;
      case NodeType::Continue:
        return Flow::Continue;
      case NodeType::If:
      case NodeType::With:
        return WalkIfOrWith(dot, static_cast<const BranchNode*>(node));
      case NodeType::List:
        for (const NodePtr& n : static_cast<const ListNode*>(node)->nodes) {
          Flow flow = Walk(dot, n.get());
          if (flow != Flow::Normal) return flow;
        }
        return Flow::Normal;
      case NodeType::Range:
        return WalkRange(dot, static_cast<const BranchNode*>(node));
      case NodeType::Template:
        WalkTemplate(dot, static_cast<const TemplateNode*>(node));
        return Flow::Normal;
      case NodeType::Text:
        Write(static_cast<const TextNode*>(node)->text);
        return Flow::Normal;
      default:
        Fail("unknown node: " + node->String());
    }
  }

  Flow WalkIfOrWith(const Eval& dot, const BranchNode* node) {
    // Variables declared in the condition or in either branch are dropped when the block ends.
    size_t mark = vars_.size();
    Eval val = EvalPipeline(dot, node->pipe.get());
    // A missing value counts as false.
    bool truth = !val.missing && val.value.Truthy();
    Flow flow = Flow::Normal;
    if (truth) {
      // with rebinds dot to the tested value; if keeps the current dot.
      flow = Walk(node->type == NodeType::With ? val : dot, node->list.get());
    } else if (node->else_list) {
      flow = Walk(dot, node->else_list.get());
    }
    vars_.resize(mark);
    return flow;
  }

  Flow WalkRange(const Eval& dot, const BranchNode* r) {
    size_t outer_mark = vars_.size();
    Eval val = EvalPipeline(dot, r->pipe.get());
    const PipeNode& pipe = *r->pipe;
    // Taken after EvalPipeline has pushed the variables declared by := in the range header. They
    // stay alive across iterations, while variables declared in the body are dropped after each
    // one.
    size_t mark = vars_.size();
    // Returns true when the body asked to break.
    auto iteration = [&](Eval index, Eval elem) {
      At(r);
      Step();
      if (!pipe.decl.empty()) {
        // With = and two variables, the first gets the index and the second the element; with one
        // variable it gets the element. With :=, the last pushed variable gets the element and the
        // one below it the index.
        if (pipe.is_assign) {
          SetVar(pipe.decl[0]->ident[0], pipe.decl.size() > 1 ? index : elem);
        } else {
          SetTopVar(1, elem);
        }
      }
      if (pipe.decl.size() > 1) {
        if (pipe.is_assign) {
          SetVar(pipe.decl[1]->ident[0], elem);
        } else {
          SetTopVar(2, index);
        }
      }
      Flow flow = Walk(elem, r->list.get());
      vars_.resize(mark);
      return flow == Flow::Break;
    };
    // A missing value becomes null here, so it iterates zero times and runs the else branch.
    const Value collection = Arg(std::move(val));
    bool ran = false;
    switch (collection.kind()) {
      case Value::Kind::List: {
        const List& list = collection.AsList();
        for (size_t i = 0; i < list.size(); ++i) {
          ran = true;
          if (iteration(Eval{Value(static_cast<int64_t>(i))}, Eval{list[i]})) break;
        }
        break;
      }
      case Value::Kind::Map:
        // Keys are given to the body as strings, in the map's own iteration order.
        for (const auto& [k, v] : collection.AsMap()) {
          ran = true;
          if (iteration(Eval{Value(k)}, Eval{v})) break;
        }
        break;
      case Value::Kind::OrderedMap:
        for (const auto& [k, v] : collection.AsOrderedMap().entries) {
          ran = true;
          if (iteration(Eval{k}, Eval{v})) break;
        }
        break;
      // Counts from 0 to n-1, with index and element equal; zero or a negative count runs no
      // iterations.
      case Value::Kind::Int: {
        if (pipe.decl.size() > 1) {
          At(r);
          Fail("can't use " + ToDisplayString(collection) +
               " to iterate over more than one variable");
        }
        int64_t n = collection.AsInt();
        for (int64_t i = 0; i < n; ++i) {
          ran = true;
          if (iteration(Eval{Value(i)}, Eval{Value(i)})) break;
        }
        break;
      }
      case Value::Kind::Null:
        break;
      default:
        At(r);
        Fail("range can't iterate over " + ToDisplayString(collection));
    }
    // else runs only when no iteration ran; a break in the first iteration still counts as one. A
    // break or continue inside the body never leaves this range, since the range always returns
    // Normal.
    if (!ran && r->else_list) Walk(dot, r->else_list.get());
    vars_.resize(outer_mark);
    return Flow::Normal;
  }

  // The called tree comes from the same set. It gets a fresh variable stack holding only "$", but
  // shares the output string and env.
  void WalkTemplate(const Eval& dot, const TemplateNode* t) {
    const Tree* tree = set_.Find(t->name);
    if (!tree) Fail("template " + GoQuote(t->name) + " not defined");
    if (depth_ >= env_.limits.max_depth)
      Fail("exceeded maximum template depth (" + std::to_string(env_.limits.max_depth) + ")");
    Step();
    // Without a pipeline the called template sees a missing dot, so printing dot there writes "<no
    // value>".
    Eval new_dot = t->pipe ? EvalPipeline(dot, t->pipe.get()) : kMissing;
    State inner(set_, *tree, env_, depth_ + 1, out_);
    inner.Run(new_dot);
  }

  void PrintValue(const Node* node, const Eval& val) {
    At(node);
    if (val.missing) return Write("<no value>");
    switch (val.value.kind()) {
      case Value::Kind::String:
        return Write(val.value.AsString());
      case Value::Kind::Function:
        // Functions cannot be printed; every other kind goes through ToDisplayString.
        Fail("can't print " + node->String() + " of type " + TypeName(val.value));
      default:
        return Write(ToDisplayString(val.value));
    }
  }

  // ---- evaluation ---------------------------------------------------------

  Eval EvalPipeline(const Eval& dot, const PipeNode* pipe) {
    // Each command after the first gets the previous result as its last argument, e.g. `.Name |
    // printf "%s!"` calls printf("%s!", name).
    At(pipe);
    Eval value = kMissing;
    bool first = true;
    for (const auto& cmd : pipe->cmds) {
      Eval next = EvalCommand(dot, cmd.get(), first ? nullptr : &value);
      value = std::move(next);
      first = false;
    }
    // := pushes new variables holding the result; = updates existing ones.
    for (const auto& var : pipe->decl) {
      if (pipe->is_assign) {
        SetVar(var->ident[0], value);
      } else {
        vars_.emplace_back(var->ident[0], value);
      }
    }
    return value;
  }

  void NotAFunction(const Node* head, Args args, const Eval* final) {
    // Only functions and methods may take arguments or a piped value.
    if (!args.empty() || final) Fail("can't give argument to non-function " + head->String());
  }

  Eval EvalCommand(const Eval& dot, const CommandNode* cmd, const Eval* final) {
    const Node* head = cmd->args.front().get();
    Args args = std::span(cmd->args).subspan(1);
    // This first switch takes the heads that may be called with arguments; the literals after it
    // cannot take any.
    switch (head->type) {
      case NodeType::Field: {
        const auto* field = static_cast<const FieldNode*>(head);
        return EvalFieldChain(dot, dot, head, field->ident, args, final);
      }
      case NodeType::Chain:
        return EvalChain(dot, static_cast<const ChainNode*>(head), args, final);
      case NodeType::Identifier:
        return EvalFunction(dot, static_cast<const IdentifierNode*>(head)->name, cmd, args, final);
      case NodeType::Pipe:
        At(head);
        NotAFunction(head, args, final);
        return EvalPipeline(dot, static_cast<const PipeNode*>(head));
      case NodeType::Variable:
        return EvalVariable(dot, static_cast<const VariableNode*>(head), args, final);
      default:
        break;
    }
    At(head);
    NotAFunction(head, args, final);
    switch (head->type) {
      case NodeType::Bool:
        return Eval{Value(static_cast<const BoolNode*>(head)->value)};
      case NodeType::Dot:
        return dot;
      case NodeType::Nil:
        Fail("nil is not a command");
      case NodeType::Number:
        return Eval{static_cast<const NumberNode*>(head)->value};
      case NodeType::String:
        return Eval{Value(static_cast<const StringNode*>(head)->text)};
      default:
        Fail("can't evaluate command " + GoQuote(head->String()));
    }
  }

  Eval EvalChain(const Eval& dot, const ChainNode* chain, Args args, const Eval* final) {
    At(chain);
    if (chain->node->type == NodeType::Nil)
      Fail("indirection through explicit nil in " + chain->String());
    Eval receiver = EvalArgEval(dot, chain->node.get());
    return EvalFieldChain(dot, std::move(receiver), chain, chain->fields, args, final);
  }

  Eval EvalVariable(const Eval& dot, const VariableNode* var, Args args, const Eval* final) {
    At(var);
    const Eval& value = VarValue(var->ident[0]);
    if (var->ident.size() == 1) {
      NotAFunction(var, args, final);
      return value;
    }
    // For $x.A.B the field walk starts from $x's value.
    return EvalFieldChain(dot, value, var, std::span(var->ident).subspan(1), args, final);
  }

  Eval EvalFieldChain(const Eval& dot, Eval receiver, const Node* node,
                      std::span<const std::string> idents, Args args, const Eval* final) {
    At(node);
    size_t n = idents.size();
    // Arguments apply only to the last name: `.A.B 1` looks up A with none and passes 1 to B.
    for (size_t i = 0; i + 1 < n; ++i)
      receiver = EvalField(dot, idents[i], node, {}, nullptr, receiver);
    return EvalField(dot, idents[n - 1], node, args, final, receiver);
  }

  // The values of a call's arguments, the piped value last.
  std::vector<Value> EvalCallArgs(const Eval& dot, Args args, const Eval* final) {
    std::vector<Value> values;
    values.reserve(args.size() + 1);
    for (const NodePtr& arg : args) values.push_back(EvalArg(dot, arg.get()));
    // The piped value goes last; a missing one becomes null.
    if (final) values.push_back(Arg(*final));
    return values;
  }

  Eval EvalField(const Eval& dot, const std::string& name, const Node* node, Args args,
                 const Eval* final, const Eval& receiver) {
    // A missing receiver stays missing, so `.Absent.Deeper` also prints "<no value>".
    if (receiver.missing) return kMissing;
    const Value& r = receiver.value;
    bool has_args = !args.empty() || final;
    switch (r.kind()) {
      case Value::Kind::Null:
        Fail("nil pointer evaluating interface {}." + name);
      case Value::Kind::Record: {
        const RecordRef& ref = r.AsRecord();
        if (!ref.object) Fail("nil pointer evaluating " + TypeName(r) + "." + name);
        // A lowercase name is an error only when the type has it; otherwise it falls through to
        // "can't evaluate field".
        if (!IsExported(name)) {
          if (ref.type->FindField(name) || ref.type->FindMethod(name))
            Fail(name + " is an unexported field of struct type " + TypeName(r));
          break;
        }
        // A method is found before a field of the same name.
        if (const MethodDesc* method = ref.type->FindMethod(name)) {
          std::vector<Value> values = EvalCallArgs(dot, args, final);
          At(node);
          return Eval{Invoke(name, [&] { return method->call(ref.object.get(), values); })};
        }
        if (const FieldDesc* field = ref.type->FindField(name)) {
          if (has_args) Fail(name + " has arguments but cannot be invoked as function");
          return Eval{field->get(ref.object.get())};
        }
        break;
      }
      case Value::Kind::Map: {
        if (has_args) Fail(name + " is not a method but has arguments");
        const Value* found = r.Find(name);
        // An absent key yields missing, not an error.
        return found ? Eval{*found} : kMissing;
      }
      case Value::Kind::OrderedMap: {
        if (has_args) Fail(name + " is not a method but has arguments");
        const Value* found = r.AsOrderedMap().Find(Value(name));
        return found ? Eval{*found} : kMissing;
      }
      // Only Format, Timestamp and IsZero are available on a time.
      case Value::Kind::Time:
        return Eval{TimeMethod(r.AsTime(), name, node, EvalCallArgs(dot, args, final))};
      default:
        break;
    }
    Fail("can't evaluate field " + name + " in type " + TypeName(r));
  }

  Value TimeMethod(const Time& t, const std::string& name, const Node* node,
                   const std::vector<Value>& values) {
    At(node);
    auto want = [&](size_t n) {
      if (values.size() != n)
        Fail("wrong number of args for " + name + ": want " + std::to_string(n) + " got " +
             std::to_string(values.size()));
    };
    if (name == "Format") {
      want(1);
      if (!values[0].IsString())
        Fail("wrong type for value; expected string; got " + TypeName(values[0]));
      return Value(t.Format(values[0].AsString()));
    }
    if (name == "Timestamp") {
      want(0);
      // An invalid time gives 0.
      return Value(t.valid ? t.seconds : int64_t{0});
    }
    if (name == "IsZero") {
      want(0);
      return Value(t.IsZero());
    }
    Fail("can't evaluate field " + name + " in type time.Time");
  }

  // Runs a function or method, turning what it throws into the run's error.
  template <class Fn>
  Value Invoke(std::string_view name, Fn&& fn) {
    Value result;
    try {
      result = fn();
    } catch (const ExecFailure&) {
      throw;
    } catch (const std::exception& e) {
      Fail("error calling " + std::string(name) + ": " + e.what());
    }
    // A string result larger than the whole output limit fails here, even if it is never printed.
    if (result.IsString() && result.AsString().size() > env_.limits.max_output_bytes)
      Fail("error calling " + std::string(name) + ": result exceeds the limit of " +
           std::to_string(env_.limits.max_output_bytes) + " bytes");
    return result;
  }

  Eval EvalFunction(const Eval& dot, const std::string& name, const Node* cmd, Args args,
                    const Eval* final) {
    At(cmd);
    // Lookup order: functions passed to this render, then registered ones, then built-ins, so each
    // level shadows the ones after it.
    const Function* fn = nullptr;
    if (env_.render_funcs) {
      auto it = env_.render_funcs->find(name);
      if (it != env_.render_funcs->end()) fn = &it->second;
    }
    if (!fn && env_.registered_funcs) {
      auto it = env_.registered_funcs->find(name);
      if (it != env_.registered_funcs->end()) fn = &it->second;
    }
    if (fn) {
      std::vector<Value> values = EvalCallArgs(dot, args, final);
      At(cmd);
      return Eval{Invoke(name, [&] { return (*fn)(values); })};
    }
    const Builtin* builtin = FindBuiltin(name);
    if (!builtin) Fail(GoQuote(name) + " is not a defined function");
    // The piped value counts as an argument, e.g. `printf "%d" 3` with a piped value gives got =
    // 3.
    int got = static_cast<int>(args.size()) + (final ? 1 : 0);
    if (builtin->max_args < 0 && got < builtin->min_args) {
      Fail("wrong number of args for " + name + ": want at least " +
           std::to_string(builtin->min_args) + " got " + std::to_string(got));
    }
    if (builtin->max_args >= 0 && (got < builtin->min_args || got > builtin->max_args)) {
      // With min 1, max 2 and got 3, the message says "want at most 2 got 3"; with min equal to
      // max it gives the exact count.
      std::string want = builtin->min_args == builtin->max_args ? std::to_string(builtin->min_args)
                         : got < builtin->min_args ? "at least " + std::to_string(builtin->min_args)
                                                   : "at most " + std::to_string(builtin->max_args);
      Fail("wrong number of args for " + name + ": want " + want + " got " + std::to_string(got));
    }
    switch (builtin->kind) {
      case BuiltinKind::And:
      case BuiltinKind::Or: {
        // Arguments are evaluated left to right and stop at the first false one for and, or the
        // first true one for or, returning that value. Otherwise the last value comes back, with a
        // piped value counting as the last. E.g. `and 1 0 .X` returns 0 without evaluating .X.
        bool is_or = builtin->kind == BuiltinKind::Or;
        Value v;
        for (const NodePtr& arg : args) {
          v = EvalArg(dot, arg.get());
          if (v.Truthy() == is_or) return Eval{std::move(v)};
        }
        if (final) v = Arg(*final);
        return Eval{std::move(v)};
      }
      case BuiltinKind::Include: {
        std::vector<Value> values = EvalCallArgs(dot, args, final);
        At(cmd);
        return Eval{Include(values)};
      }
      case BuiltinKind::Plain:
        break;
    }
    std::vector<Value> values = EvalCallArgs(dot, args, final);
    At(cmd);
    return Eval{Invoke(name, [&] { return builtin->fn(values); })};
  }

  // values[0] is the file name and values[1], when given, is the data; that data gets the globals
  // laid over it again by Execute.
  Value Include(const std::vector<Value>& values) {
    if (!values[0].IsString())
      Fail("error calling include: wrong type for value; expected string; got " +
           TypeName(values[0]));
    if (depth_ >= env_.limits.max_depth)
      Fail("exceeded maximum template depth (" + std::to_string(env_.limits.max_depth) + ")");
    Step();
    std::string error;
    bool not_found = false;
    std::shared_ptr<const TemplateSet> set =
        env_.load ? env_.load(values[0].AsString(), &error, &not_found) : nullptr;
    // A missing file, or a render with no loader, fails with an "error calling include" message
    // and sets missing_file; a parse error in the included file is passed on with its own message
    // only.
    if (!set) {
      if (!env_.load) error = "no template files in this render";
      env_.missing_file = not_found;
      if (not_found || !env_.load) Fail("error calling include: " + error);
      throw ExecFailure{error};  // the included file's own parse error
    }
    std::string output;
    Value data = values.size() > 1 ? values[1] : Value();
    // The included file runs into its own buffer at depth+1 with the shared env, so steps and
    // limits carry over; its error message is passed on unchanged.
    if (!Execute(*set, data, env_, depth_ + 1, &output, &error)) throw ExecFailure{error};
    // The included text is counted again when this template writes it.
    env_.output_bytes -= std::min(env_.output_bytes, output.size());
    return Value(std::move(output));
  }

  // Arguments are evaluated with no arguments of their own.
  Eval EvalArgEval(const Eval& dot, const Node* node) {
    At(node);
    switch (node->type) {
      case NodeType::Dot:
        return dot;
      case NodeType::Nil:
        // nil as an argument is a plain null, not a missing value.
        return Eval{};
      case NodeType::Field:
        return EvalFieldChain(dot, dot, node, static_cast<const FieldNode*>(node)->ident, {},
                              nullptr);
      case NodeType::Variable:
        return EvalVariable(dot, static_cast<const VariableNode*>(node), {}, nullptr);
      case NodeType::Pipe:
        return EvalPipeline(dot, static_cast<const PipeNode*>(node));
      case NodeType::Identifier:
        return EvalFunction(dot, static_cast<const IdentifierNode*>(node)->name, node, {}, nullptr);
      case NodeType::Chain:
        return EvalChain(dot, static_cast<const ChainNode*>(node), {}, nullptr);
      case NodeType::Bool:
        return Eval{Value(static_cast<const BoolNode*>(node)->value)};
      case NodeType::Number:
        return Eval{static_cast<const NumberNode*>(node)->value};
      case NodeType::String:
        return Eval{Value(static_cast<const StringNode*>(node)->text)};
      default:
        Fail("can't handle " + node->String() + " for arg");
    }
  }

  Value EvalArg(const Eval& dot, const Node* node) { return Arg(EvalArgEval(dot, node)); }

  const TemplateSet& set_;
  const Tree* tree_;
  RenderEnv& env_;
  int depth_;
  std::string* out_;
  // Names are views into the parse tree's identifiers (or the literal "$"), which outlive this
  // State.
  std::vector<std::pair<std::string_view, Eval>> vars_;
  // The node being evaluated, used by Fail for its position and context.
  const Node* at_ = nullptr;
};

}  // namespace

// A set with no tree under its own name renders nothing and succeeds. On failure the byte counter
// is restored, but text already appended to *out stays there for the caller to drop.
bool Execute(const TemplateSet& set, const Value& data, RenderEnv& env, int depth, std::string* out,
             std::string* error) {
  if (std::string problem = CheckFunctions(set, env); !problem.empty()) {
    *error = std::move(problem);
    return false;
  }
  const Tree* main = set.Find(set.name);
  if (!main) return true;
  size_t written_before = env.output_bytes;
  try {
    State state(set, *main, env, depth, out);
    state.Run(Eval{WithGlobals(data, env.globals)});
  } catch (const ExecFailure& failure) {
    env.output_bytes = written_before;
    *error = failure.message;
    return false;
  }
  return true;
}

}  // namespace vantry::view::internal
