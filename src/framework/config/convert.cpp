// Dotted-key lookup and the conversion table of configuration values.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/config/config.h"
#include "framework/value/json.h"

namespace vantry::config {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// Text made only of blanks trims to empty.
std::string_view Trim(std::string_view s) {
  const auto begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(kBlanks);
  return s.substr(begin, end - begin + 1);
}

// Empty text never matches, so "" is not a number and "0x" has no hex digits.
bool AllOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}
bool IsHexDigit(char c) {
  return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A double cut toward zero, held inside the range of int64 (NaN reads as 0).
int64_t CutToInt(double d) {
  if (std::isnan(d)) return 0;
  // 9223372036854775807.0 rounds to 2^63 as a double, so this catches every value that a cast to
  // int64 could not hold.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Digits in `base` with an optional sign already split off; saturates on
// overflow. REQUIRES: `digits` holds only valid digits of the base.
int64_t DigitsToInt(std::string_view digits, int base, bool negative) {
  const std::string text(digits);
  errno = 0;
  // On overflow strtoull returns ULLONG_MAX with ERANGE. errno is cleared first so that an earlier
  // ERANGE is not taken for this one.
  const unsigned long long magnitude = std::strtoull(text.c_str(), nullptr, base);
  const bool overflow = errno == ERANGE;
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive: "-9223372036854775808" gives
    // magnitude kMax + 1 and INT64_MIN, and anything larger saturates there.
    if (overflow || magnitude > kMax + 1) return std::numeric_limits<int64_t>::min();
    return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                                 : -static_cast<int64_t>(magnitude);
  }
  if (overflow || magnitude > kMax) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(magnitude);
}

int64_t TextToInt(std::string_view raw) {
  const std::string_view text = Trim(raw);
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Examples: "0x1f" gives 31, "-0x10" gives -16 and "017" gives 15. "08" fails the octal test and
  // reads as decimal 8, and a lone "0" skips the octal branch and reads as decimal 0.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X') &&
      AllOf(body.substr(2), IsHexDigit)) {
    return DigitsToInt(body.substr(2), 16, negative);
  }
  if (body.size() > 1 && body[0] == '0' && AllOf(body.substr(1), IsOctalDigit)) {
    return DigitsToInt(body.substr(1), 8, negative);
  }
  if (AllOf(body, IsDecimalDigit)) return DigitsToInt(body, 10, negative);
  // A floating-point text ("2.9", "1e3"); hexadecimal floats, "inf" and "nan"
  // are not numbers here.
  if (text.empty() || text.find_first_of("xXnN") != std::string_view::npos) return 0;
  const std::string copy(text);
  char* end = nullptr;
  const double d = std::strtod(copy.c_str(), &end);
  // strtod reads `text`, sign included, and any trailing text or overflow gives 0. Examples: "2.9"
  // gives 2, "-2.9" gives -2 and "1e3" gives 1000, while "12abc" and "1e400" give 0.
  if (end != copy.c_str() + copy.size() || !std::isfinite(d)) return 0;
  return CutToInt(d);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only `a` is lowered, so callers must pass `b` already in lowercase.
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

const Value* Lookup(const Value& tree, std::string_view dotted) {
  // "." is the only key that yields the whole tree.
  if (dotted == ".") return &tree;
  const Value* current = &tree;
  size_t start = 0;
  while (true) {
    const size_t dot = dotted.find('.', start);
    const std::string_view part =
        dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (current->IsMap()) {
      // Map keys are matched exactly, so "HTTPPort" does not find "httpPort".
      current = current->Find(part);
    } else if (current->IsList()) {
      const List& list = current->AsList();
      // At most 18 digits keeps strtoull below overflow, and an empty or non-numeric part on a
      // list finds nothing. Example: "yuque.books.0" takes entry "yuque", then "books", then
      // element 0.
      if (!AllOf(part, IsDecimalDigit) || part.size() > 18) return nullptr;
      const size_t index = std::strtoull(std::string(part).c_str(), nullptr, 10);
      if (index >= list.size()) return nullptr;
      current = &list[index];
    } else if (current->IsOrderedMap()) {
      current = current->AsOrderedMap().Find(Value(part));
    } else {
      return nullptr;
    }
    if (current == nullptr) return nullptr;
    if (dot == std::string_view::npos) return current;
    start = dot + 1;
  }
}

std::string ToText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "";
    case Value::Kind::Bool:
      return v.AsBool() ? "true" : "false";
    case Value::Kind::Int:
      return std::to_string(v.AsInt());
    case Value::Kind::Float:
      return FormatFloat(v.AsFloat());
    case Value::Kind::String:
      return v.AsString();
    case Value::Kind::Time:
      return v.AsTime().ToString();
    case Value::Kind::List:
    case Value::Kind::Map:
    case Value::Kind::OrderedMap:
      // Containers become JSON without HTML escaping, so "<" stays as it is.
      return json::Encode(v, {.escape_html = false});
    case Value::Kind::Record:
    case Value::Kind::Function:
      return ToDisplayString(v);
  }
  // Reached only for a kind outside the listed ones.
  return "";
}

int64_t ToInt(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool:
      return v.AsBool() ? 1 : 0;
    case Value::Kind::Int:
      return v.AsInt();
    case Value::Kind::Float:
      return CutToInt(v.AsFloat());
    case Value::Kind::String:
      return TextToInt(v.AsString());
    default:
      // Null, Time, containers, records and functions all count as 0.
      return 0;
  }
}

bool ToBool(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return false;
    case Value::Kind::Bool:
      return v.AsBool();
    case Value::Kind::Int:
      return v.AsInt() != 0;
    case Value::Kind::Float:
      return v.AsFloat() != 0;
    case Value::Kind::String: {
      const std::string_view text = Trim(v.AsString());
      // Matched after trimming and without regard to case: " OFF " gives false, while "yes", "2"
      // and "0.0" give true.
      for (std::string_view no : {"", "0", "no", "off", "false"}) {
        if (EqualsIgnoringCase(text, no)) return false;
      }
      return true;
    }
    default:
      return v.Truthy();
  }
}

std::vector<std::string> ToStrings(const Value& v) {
  if (v.IsNull()) return {};
  // A scalar becomes a one-element list, and a nested list element becomes its JSON text.
  if (!v.IsList()) return {ToText(v)};
  std::vector<std::string> out;
  out.reserve(v.AsList().size());
  for (const Value& element : v.AsList()) out.push_back(ToText(element));
  return out;
}

}  // namespace vantry::config
