/*
 * Implements the template functions registered at start-up, each taking a span of Values and
 * returning one Value. Shared helpers check arity and argument kinds and throw ValueError naming
 * the function and a 1-based argument position. For example, group(list) fails with "group: wants
 * 2 argument(s), got 1". Text functions walk runes from utility::DecodeRune rather than single
 * bytes, and the front-matter functions pick YAML or TOML by app.metaDataFormat. TemplateFunctions
 * pairs each public name with its function for the engine.
 */
#include "boot/templatefunc.h"

#include <cstdint>
#include <string_view>

#include "framework/config/config.h"
#include "framework/i18n/i18n.h"
#include "framework/log/log.h"
#include "framework/markdown/markdown.h"
#include "framework/value/record.h"
#include "models/doc.h"
#include "models/doc_html.h"
#include "utility/utility.h"

namespace vantry::boot {

namespace {

using Args = std::span<const Value>;

// Argument checks: every failure names the function and the argument.
void WantArity(std::string_view fn, Args args, size_t n) {
  if (args.size() != n) {
    throw ValueError(std::string(fn) + ": wants " + std::to_string(n) + " argument(s), got " +
                     std::to_string(args.size()));
  }
}

[[noreturn]] void WrongKind(std::string_view fn, size_t index, std::string_view want,
                            const Value& got) {
  throw ValueError(std::string(fn) + ": argument " + std::to_string(index + 1) + " must be " +
                   std::string(want) + ", got " + std::string(got.KindName()));
}

// Callers run WantArity first, so `index` is within args; the returned reference lives only as
// long as the args it points into.
const std::string& Text(std::string_view fn, Args args, size_t index) {
  if (!args[index].IsString()) WrongKind(fn, index, "text", args[index]);
  return args[index].AsString();
}

int64_t Int(std::string_view fn, Args args, size_t index) {
  if (!args[index].IsInt()) WrongKind(fn, index, "an integer", args[index]);
  return args[index].AsInt();
}

const List& ListArg(std::string_view fn, Args args, size_t index) {
  if (!args[index].IsList()) WrongKind(fn, index, "a list", args[index]);
  return args[index].AsList();
}

// The pieces of `text` between the occurrences of `sep`; an empty `sep` gives
// the single characters (none for an empty text).
List Split(std::string_view text, std::string_view sep) {
  List pieces;
  // With an empty separator each piece is one decoded rune, so a multi-byte character is never
  // cut.
  if (sep.empty()) {
    for (size_t i = 0; i < text.size();) {
      const size_t size = utility::DecodeRune(text, i).size;
      pieces.emplace_back(text.substr(i, size));
      i += size;
    }
    return pieces;
  }
  // Example: "a,b," split on "," gives "a", "b" and a trailing ""; a text without the separator
  // comes back as its only piece.
  size_t start = 0;
  for (size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// The stamp read as seconds, milliseconds, microseconds or nanoseconds since
// 1970: scaled by ten until it reaches 10^18 and then taken as nanoseconds.
// A negative stamp has no such reading; it is taken as seconds before 1970.
Time TimeOfStamp(int64_t stamp) {
  // Zero maps to the zero time rather than to 1970.
  if (stamp == 0) return Time::Zero();
  if (stamp < 0) return Time::FromUnix(stamp);
  constexpr uint64_t kNanosFloor = 1'000'000'000'000'000'000ULL;
  // Example: 1700000000 is multiplied by ten nine times to 1.7e18, giving 1700000000 s. The
  // 13-digit 1700000000123 becomes 1700000000 s and 123000000 ns.
  uint64_t nanos = static_cast<uint64_t>(stamp);
  while (nanos < kNanosFloor) nanos *= 10;  // < 10^19: fits in 64 bits unsigned
  return Time::FromUnix(static_cast<int64_t>(nanos / 1'000'000'000),
                        static_cast<int32_t>(nanos % 1'000'000'000));
}

bool IsTrimmedAway(const utility::Rune& r) {
  // Invalid bytes and the replacement character count as blank, just like ASCII whitespace and
  // NUL.
  if (!r.valid || r.value == 0xFFFD) return true;
  switch (r.value) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case '\0':
      return true;
    default:
      return false;
  }
}

Value ParseFrontMatter(std::string_view text) {
  // Any format other than yaml or toml yields an empty map. A parse failure also yields an empty
  // map, after its error is logged.
  const std::string format = config::String("app.metaDataFormat");
  std::optional<Value> tree;
  std::string error;
  if (format == "yaml") {
    tree = config::ParseYaml(text, &error);
  } else if (format == "toml") {
    // TOML input has its front-matter delimiters removed first; YAML gets the text as it is.
    tree = config::ParseToml(utility::StripFrontMatterDelimiters(text), &error);
  } else {
    return Value(Map{});
  }
  if (!tree) {
    log::Error(error);
    return Value(Map{});
  }
  return *tree;
}

Value ArrayInt(Args args) {
  WantArity("arrayInt", args, 1);
  std::string out = "[";
  for (const Value& v : ListArg("arrayInt", args, 0)) {
    if (!v.IsInt())
      throw ValueError("arrayInt: list element must be an integer, got " +
                       std::string(v.KindName()));
    // A size above one means a number already follows the bracket, so [1,2,3] becomes "[1,2,3]"
    // and an empty list "[]".
    if (out.size() > 1) out += ',';
    out += std::to_string(v.AsInt());
  }
  return Value(out + "]");
}

Value DatetimeFormat(Args args) {
  WantArity("datetimeFormat", args, 2);
  return Value(TimeOfStamp(Int("datetimeFormat", args, 0)).Format(Text("datetimeFormat", args, 1)));
}

Value StrSplit(Args args) {
  WantArity("strSplit", args, 2);
  return Value(Split(Text("strSplit", args, 0), Text("strSplit", args, 1)));
}

Value StrCountWords(Args args) {
  WantArity("strCountWords", args, 1);
  return Value(static_cast<int64_t>(utility::CountRunes(Text("strCountWords", args, 0))));
}

Value Readtime(Args args) {
  WantArity("readtime", args, 1);
  // Integer division by 200, so 450 runes read as 2.
  return Value(static_cast<int64_t>(utility::CountRunes(Text("readtime", args, 0)) / 200));
}

Value Group(Args args) {
  WantArity("group", args, 2);
  const List& list = ListArg("group", args, 0);
  const int64_t size = Int("group", args, 1);
  if (size == 0) throw ValueError("group: the group size must not be 0");
  // Only whole groups are kept: seven items with size 3 give two groups and drop the last item. A
  // negative size gives a negative quotient, rejected below, when the list holds at least as many
  // items as the size's magnitude.
  const int64_t groups = static_cast<int64_t>(list.size()) / size;
  if (groups < 0) throw ValueError("group: the group size must be positive");
  List out;
  out.reserve(static_cast<size_t>(groups));
  for (int64_t g = 0; g < groups; ++g) {
    out.emplace_back(List(list.begin() + g * size, list.begin() + (g + 1) * size));
  }
  return Value(std::move(out));
}

Value SplitLast(Args args) {
  WantArity("splitLast", args, 2);
  List pieces = Split(Text("splitLast", args, 0), Text("splitLast", args, 1));
  // Split returns no pieces only for an empty text with an empty separator, and that case answers
  // "".
  return pieces.empty() ? Value("") : pieces.back();
}

Value ToHtml(Args args) {
  WantArity("tohtml", args, 1);
  return Value(markdown::ToHtml(Text("tohtml", args, 0)));
}

Value Head(Args args) {
  WantArity("head", args, 1);
  return ParseFrontMatter(Text("head", args, 0));
}

Value Head2Str(Args args) {
  WantArity("head2str", args, 2);
  const Value tree = ParseFrontMatter(Text("head2str", args, 0));
  // The key is resolved in the parsed tree by config::Lookup; a missing key answers an empty
  // string.
  const Value* found = config::Lookup(tree, Text("head2str", args, 1));
  return Value(found ? config::ToText(*found) : std::string());
}

Value Html2Len(Args args) {
  WantArity("html2len", args, 2);
  const models::Doc* doc = RecordCast<models::Doc>(args[0]);
  if (doc == nullptr) WrongKind("html2len", 0, "a Doc record", args[0]);
  const int64_t n = Int("html2len", args, 1);
  const std::string text = models::StripTags(doc->BodyHtml);
  // A negative length returns the whole tag-free text; otherwise it returns the first n runes.
  if (n < 0) return Value(text);
  return Value(utility::FirstRunes(text, static_cast<size_t>(n)));
}

Value Translate(Args args) {
  WantArity("translate", args, 2);
  return Value(
      i18n::Catalog::Instance().Translate(Text("translate", args, 0), Text("translate", args, 1)));
}

Value IsEmpty(Args args) {
  WantArity("isEmpty", args, 1);
  // True for an empty text and for a text made only of runes that IsTrimmedAway accepts.
  const std::string& text = Text("isEmpty", args, 0);
  for (size_t i = 0; i < text.size();) {
    const utility::Rune r = utility::DecodeRune(text, i);
    if (!IsTrimmedAway(r)) return Value(false);
    i += r.size;
  }
  return Value(true);
}

Value ThemePath(Args args) {
  WantArity("themepath", args, 1);
  return Value(Text("themepath", args, 0));
}

}  // namespace

// Builds a fresh list on each call; PrepareComponents registers every pair with the template
// engine.
std::vector<std::pair<std::string, Function>> TemplateFunctions() {
  return {
      {"arrayInt", ArrayInt},   {"datetimeFormat", DatetimeFormat},
      {"strSplit", StrSplit},   {"strCountWords", StrCountWords},
      {"readtime", Readtime},   {"group", Group},
      {"splitLast", SplitLast}, {"tohtml", ToHtml},
      {"head", Head},           {"head2str", Head2Str},
      {"html2len", Html2Len},   {"translate", Translate},
      {"isEmpty", IsEmpty},     {"themepath", ThemePath},
  };
}

}  // namespace vantry::boot
