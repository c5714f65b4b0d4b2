/*
 * Implements the template built-ins and the escapers they use; each built-in receives its operands
 * as a span of Values and either returns a Value or throws ValueError. FindBuiltin looks names up
 * in a table that is built once, on first use. Entries of kind And, Or and Include carry no
 * function pointer here. The comparison built-ins share EqualOne and Lt, so eq, ne, le, gt and ge
 * all apply the same numeric widening and nil rules. HtmlEscape and QueryEscape are public and
 * also back the html and urlquery built-ins through EvalArgs.
 */
#include "framework/view/builtins.h"

#include <cstdio>
#include <unordered_map>

#include "framework/view/format.h"
#include "framework/view/textfuncs.h"
#include "framework/view/utf8.h"

namespace vantry::view::internal {

namespace {

[[noreturn]] void Fail(const std::string& message) {
  throw ValueError(message);
}

// The text of html, js and urlquery: a lone text as it is, else the operands
// printed as print prints them.
std::string EvalArgs(std::span<const Value> args) {
  // A lone string passes through untouched, so html "a<b" escapes exactly "a<b"; any other
  // operands are first joined by Sprint.
  if (args.size() == 1 && args[0].IsString()) return args[0].AsString();
  return Sprint(args);
}

bool IsNil(const Value& v) {
  // A record reference with a null object counts as nil, just like Null.
  return v.IsNull() || (v.IsRecord() && !v.AsRecord().object);
}

// ---- comparisons ----------------------------------------------------------

bool NumbersEqual(const Value& a, const Value& b) {
  // Mixed Int and Float operands compare through AsFloat's widening, so 1 and 1.0 are equal.
  if (a.IsInt() && b.IsInt()) return a.AsInt() == b.AsInt();
  return a.AsFloat() == b.AsFloat();
}

bool NumbersLess(const Value& a, const Value& b) {
  if (a.IsInt() && b.IsInt()) return a.AsInt() < b.AsInt();
  return a.AsFloat() < b.AsFloat();
}

bool EqualOne(const Value& a, const Value& b) {
  // Numbers are checked first, then nil, so eq nil 0 is false rather than an error, and two nils
  // are equal whatever their kinds.
  if (a.IsNumber() && b.IsNumber()) return NumbersEqual(a, b);
  if (IsNil(a) || IsNil(b)) return IsNil(a) && IsNil(b);
  // Apart from numbers and nil, differing kinds are an error, not false; for example, eq "1" 1
  // throws.
  if (a.kind() != b.kind()) Fail("incompatible types for comparison");
  switch (a.kind()) {
    case Value::Kind::Bool:
      return a.AsBool() == b.AsBool();
    case Value::Kind::String:
      return a.AsString() == b.AsString();
    case Value::Kind::Time:
      return a.AsTime() == b.AsTime();
    case Value::Kind::Record:
      return a.AsRecord().object == b.AsRecord().object;
    default:
      // Lists, maps, ordered maps and functions cannot be compared, even to themselves.
      Fail("non-comparable type " + TypeName(a));
  }
}

bool Eq(std::span<const Value> args) {
  // The table accepts one operand, so the error for eq with a single operand is raised here. With
  // more operands the result is true when the first equals any later one: eq 3 1 2 3 is true.
  if (args.size() < 2) Fail("missing argument for comparison");
  for (size_t i = 1; i < args.size(); ++i)
    if (EqualOne(args[0], args[i])) return true;
  return false;
}

bool IsOrdered(const Value& v) {
  return v.IsNumber() || v.IsString();
}

bool Lt(const Value& a, const Value& b) {
  // Bools pass this first gate only so that mixing a bool with a number or string reports
  // "incompatible types" and bool against bool reports "invalid type".
  bool a_basic = IsOrdered(a) || a.IsBool();
  bool b_basic = IsOrdered(b) || b.IsBool();
  if (!a_basic || !b_basic) Fail("invalid type for comparison");
  if (a.IsNumber() && b.IsNumber()) return NumbersLess(a, b);
  if (a.kind() != b.kind()) Fail("incompatible types for comparison");
  if (a.IsBool()) Fail("invalid type for comparison");
  // Strings order by byte value through std::string comparison, so "Z" < "a".
  return a.AsString() < b.AsString();
}

Value FnEq(std::span<const Value> a) {
  return Value(Eq(a));
}
Value FnNe(std::span<const Value> a) {
  // These read a[0] and a[1] without a size check; their table entries fix the count at exactly 2.
  return Value(!EqualOne(a[0], a[1]));
}
Value FnLt(std::span<const Value> a) {
  return Value(Lt(a[0], a[1]));
}
Value FnLe(std::span<const Value> a) {
  return Value(Lt(a[0], a[1]) || EqualOne(a[0], a[1]));
}
Value FnGt(std::span<const Value> a) {
  // Written as the negation of less-or-equal, so gt throws on the same operand kinds that lt
  // rejects.
  return Value(!(Lt(a[0], a[1]) || EqualOne(a[0], a[1])));
}
Value FnGe(std::span<const Value> a) {
  // Defined as not-less: ge 2 2.0 is true, and unordered operands throw inside Lt.
  return Value(!Lt(a[0], a[1]));
}

// ---- the others -----------------------------------------------------------

Value FnNot(std::span<const Value> a) {
  return Value(!a[0].Truthy());
}

Value FnLen(std::span<const Value> a) {
  const Value& v = a[0];
  switch (v.kind()) {
    case Value::Kind::String:
      // The length of a string is its byte count, so "é" in UTF-8 has length 2.
      return Value(static_cast<int64_t>(v.AsString().size()));
    case Value::Kind::List:
      return Value(static_cast<int64_t>(v.AsList().size()));
    case Value::Kind::Map:
      return Value(static_cast<int64_t>(v.AsMap().size()));
    case Value::Kind::OrderedMap:
      return Value(static_cast<int64_t>(v.AsOrderedMap().entries.size()));
    case Value::Kind::Null:
      // Fail never returns, so no case falls through into default.
      Fail("len of nil pointer");
    default:
      Fail("len of type " + TypeName(v));
  }
}

// An index argument checked against `cap`; `inclusive` allows cap itself.
int64_t IndexArg(const Value& index, size_t cap, bool inclusive) {
  if (index.IsNull()) Fail("cannot index slice/array with nil");
  if (!index.IsInt()) Fail("cannot index slice/array with type " + TypeName(index));
  int64_t x = index.AsInt();
  // With cap 3, exclusive mode accepts 0 to 2 and inclusive mode accepts 0 to 3; the unsigned
  // casts come only after the negative check.
  if (x < 0 || static_cast<uint64_t>(x) > cap || (!inclusive && static_cast<uint64_t>(x) == cap))
    Fail("index out of range: " + std::to_string(x));
  return x;
}

Value FnIndex(std::span<const Value> a) {
  Value item = a[0];
  if (item.IsNull()) Fail("index of untyped nil");
  for (size_t i = 1; i < a.size(); ++i) {
    const Value& index = a[i];
    switch (item.kind()) {
      case Value::Kind::Null:
        Fail("index of nil pointer");
      case Value::Kind::String: {
        const std::string& s = item.AsString();
        item = Value(
            static_cast<int64_t>(static_cast<unsigned char>(s[IndexArg(index, s.size(), false)])));
        break;
      }
      case Value::Kind::List: {
        const List& list = item.AsList();
        // The element is copied out before item is reassigned, because reassigning item can
        // release the list that `list` refers to.
        Value next = list[IndexArg(index, list.size(), false)];
        item = std::move(next);
        break;
      }
      case Value::Kind::Map: {
        // A Map needs a string key; an OrderedMap below accepts a key of any kind.
        if (!index.IsString()) Fail("value has type " + TypeName(index) + "; should be string");
        const Value* found = item.Find(index.AsString());
        // A missing key yields Null; any further index then fails with "index of nil pointer".
        item = found ? *found : Value();
        break;
      }
      case Value::Kind::OrderedMap: {
        const Value* found = item.AsOrderedMap().Find(index);
        item = found ? *found : Value();
        break;
      }
      default:
        Fail("can't index item of type " + TypeName(item));
    }
  }
  return item;
}

Value FnSlice(std::span<const Value> a) {
  const Value& item = a[0];
  // The item plus up to three indexes is the limit; a third index is rejected for strings.
  if (a.size() > 4) Fail("too many slice indexes: " + std::to_string(a.size() - 1));
  size_t len;
  switch (item.kind()) {
    case Value::Kind::String:
      if (a.size() == 4) Fail("cannot 3-index slice a string");
      len = item.AsString().size();
      break;
    case Value::Kind::List:
      len = item.AsList().size();
      break;
    case Value::Kind::Null:
      Fail("slice of untyped nil");
    default:
      Fail("can't slice item of type " + TypeName(item));
  }
  // Omitted indexes default to 0 and len, so slice "hello" 1 gives "ello" and slice "hello" 1 3
  // gives "el".
  int64_t idx[3] = {0, static_cast<int64_t>(len), static_cast<int64_t>(len)};
  for (size_t i = 1; i < a.size(); ++i) idx[i - 1] = IndexArg(a[i], len, true);
  if (idx[0] > idx[1])
    Fail("invalid slice index: " + std::to_string(idx[0]) + " > " + std::to_string(idx[1]));
  // The third index is only checked against the second; the result is built from the first two
  // alone.
  if (a.size() == 4 && idx[1] > idx[2])
    Fail("invalid slice index: " + std::to_string(idx[1]) + " > " + std::to_string(idx[2]));
  if (item.IsString())
    return Value(
        item.AsString().substr(static_cast<size_t>(idx[0]), static_cast<size_t>(idx[1] - idx[0])));
  const List& list = item.AsList();
  return Value(List(list.begin() + idx[0], list.begin() + idx[1]));
}

Value FnPrint(std::span<const Value> a) {
  return Value(Sprint(a));
}
Value FnPrintln(std::span<const Value> a) {
  return Value(Sprintln(a));
}
Value FnPrintf(std::span<const Value> a) {
  // The format string must be the first operand; the remaining operands fill it.
  if (!a[0].IsString()) Fail("wrong type for value; expected string; got " + TypeName(a[0]));
  return Value(Sprintf(a[0].AsString(), a.subspan(1)));
}

Value FnHtml(std::span<const Value> a) {
  return Value(HtmlEscape(EvalArgs(a)));
}

Value FnJs(std::span<const Value> a) {
  std::string s = EvalArgs(a);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '\'':
          out += "\\'";
          break;
        case '"':
          out += "\\\"";
          break;
        case '<':
          out += "\\u003C";
          break;
        case '>':
          out += "\\u003E";
          break;
        case '&':
          out += "\\u0026";
          break;
        case '=':
          out += "\\u003D";
          break;
        default:
          if (c < ' ') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u00%02X", c);
            out += buf;
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t len;
    char32_t r = DecodeRune(std::string_view(s).substr(i), &len);
    if (IsPrint(r)) {
      out.append(s, i, len);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(r));
      out += buf;
    }
    i += len;
  }
  return Value(std::move(out));
}

Value FnUrlQuery(std::span<const Value> a) {
  return Value(QueryEscape(EvalArgs(a)));
}

Value FnCall(std::span<const Value> a) {
  const Value& fn = a[0];
  if (fn.IsNull()) Fail("call of nil");
  if (!fn.IsFunction()) Fail("non-function of type " + TypeName(fn));
  // The remaining operands are passed in order, and any exception thrown by the function
  // propagates to the caller.
  return fn.AsFunction()(a.subspan(1));
}

constexpr int kAny = -1;

const std::unordered_map<std::string_view, Builtin>& Table() {
  // The function-local static is initialised once, even under concurrent first calls; the map is
  // never freed, so pointers returned by FindBuiltin stay valid for the whole run.
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, Builtin>;
    const Builtin all[] = {
        {"and", 1, kAny, BuiltinKind::And, nullptr},
        {"or", 1, kAny, BuiltinKind::Or, nullptr},
        {"not", 1, 1, BuiltinKind::Plain, FnNot},
        {"len", 1, 1, BuiltinKind::Plain, FnLen},
        {"index", 1, kAny, BuiltinKind::Plain, FnIndex},
        {"slice", 1, kAny, BuiltinKind::Plain, FnSlice},
        {"print", 0, kAny, BuiltinKind::Plain, FnPrint},
        {"printf", 1, kAny, BuiltinKind::Plain, FnPrintf},
        {"println", 0, kAny, BuiltinKind::Plain, FnPrintln},
        {"html", 0, kAny, BuiltinKind::Plain, FnHtml},
        {"js", 0, kAny, BuiltinKind::Plain, FnJs},
        {"urlquery", 0, kAny, BuiltinKind::Plain, FnUrlQuery},
        {"call", 1, kAny, BuiltinKind::Plain, FnCall},
        {"eq", 1, kAny, BuiltinKind::Plain, FnEq},
        {"ne", 2, 2, BuiltinKind::Plain, FnNe},
        {"lt", 2, 2, BuiltinKind::Plain, FnLt},
        {"le", 2, 2, BuiltinKind::Plain, FnLe},
        {"gt", 2, 2, BuiltinKind::Plain, FnGt},
        {"ge", 2, 2, BuiltinKind::Plain, FnGe},
        {"include", 1, 2, BuiltinKind::Include, nullptr},
        {"text", 1, 1, BuiltinKind::Plain, FuncText},
        {"htmlencode", 1, 1, BuiltinKind::Plain, FuncHtmlEncode},
        {"htmldecode", 1, 1, BuiltinKind::Plain, FuncHtmlDecode},
        {"url", 1, 1, BuiltinKind::Plain, FuncUrlEncode},
        {"urlencode", 1, 1, BuiltinKind::Plain, FuncUrlEncode},
        {"urldecode", 1, 1, BuiltinKind::Plain, FuncUrlDecode},
        {"date", 1, 2, BuiltinKind::Plain, FuncDate},
        {"substr", 2, 3, BuiltinKind::Plain, FuncSubstr},
        {"strlimit", 2, 3, BuiltinKind::Plain, FuncStrLimit},
        {"replace", 3, 3, BuiltinKind::Plain, FuncReplace},
        {"compare", 2, 2, BuiltinKind::Plain, FuncCompare},
        {"hidestr", 3, 3, BuiltinKind::Plain, FuncHideStr},
        {"highlight", 3, 3, BuiltinKind::Plain, FuncHighlight},
        {"toupper", 1, 1, BuiltinKind::Plain, FuncToUpper},
        {"tolower", 1, 1, BuiltinKind::Plain, FuncToLower},
        {"nl2br", 1, 1, BuiltinKind::Plain, FuncNl2Br},
    };
    // Keys are views of each entry's name, and emplace keeps the first entry when a name repeats.
    for (const Builtin& b : all) t->emplace(b.name, b);
    return t;
  }();
  return *table;
}

}  // namespace

const Builtin* FindBuiltin(std::string_view name) {
  const auto& table = Table();
  auto it = table.find(name);
  // Unknown names yield nullptr rather than a throw.
  return it == table.end() ? nullptr : &it->second;
}

std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\0':
        // A NUL byte is replaced by a fixed three-byte sequence instead of being copied through.
        out += "\xEF\xBF\xBD";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // Letters, digits and - _ . ~ pass unchanged, and a space becomes '+', so "a b&" becomes
    // "a+b%26".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Every other byte, including each byte of a multi-byte character, becomes % followed by two
      // uppercase hex digits.
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

}  // namespace vantry::view::internal
