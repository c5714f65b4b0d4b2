// Percent-encoding of paths and queries, and the "a=1&b=2" parameter form.
#include <string>
#include <string_view>

#include "framework/http/request.h"

namespace vantry::http {
namespace {

// Returns -1 for anything that is not a hex digit, which Unescape treats as malformed.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Any malformed escape makes the whole result nullopt: "%4" fails the length test and "%zz" the
// hex test, while "%41" yields 'A'. Decoded bytes may take any value, NUL included.
std::optional<std::string> Unescape(std::string_view s, bool plus_is_blank) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]);
      int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Characters a path segment may carry unescaped besides the unreserved ones.
bool IsSegmentSafe(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
      return true;
    default:
      return IsUnreserved(c);
  }
}

// Always writes two upper-case hex digits: ' ' becomes %20 and '/' becomes %2F.
void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

}  // namespace

std::optional<std::string> QueryUnescape(std::string_view s) {
  return Unescape(s, true);
}
std::optional<std::string> PathUnescape(std::string_view s) {
  return Unescape(s, false);
}

// A space becomes '+' to match QueryUnescape. Everything outside the unreserved set is
// percent-encoded, so "a b&c" becomes "a+b%26c".
std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (unsigned char c : s) {
    if (IsUnreserved(c))
      out.push_back(static_cast<char>(c));
    else if (c == ' ')
      out.push_back('+');
    else
      AppendEscaped(out, c);
  }
  return out;
}

// '/' is not segment-safe, so the result is a single path segment: "a/b c" becomes "a%2Fb%20c".
std::string PathEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (unsigned char c : s) {
    if (IsSegmentSafe(c))
      out.push_back(static_cast<char>(c));
    else
      AppendEscaped(out, c);
  }
  return out;
}

// Empty pairs, as in "a=1&&b", are skipped, and a name without '=' gets an empty value. Only the
// first '=' splits, so "a=b=c" gives the value "b=c". A part that fails to unescape is kept as raw
// text, and repeated names append in order.
Params ParseQuery(std::string_view query) {
  Params params;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view raw_name = pair.substr(0, eq);
    std::string_view raw_value =
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    std::string name = QueryUnescape(raw_name).value_or(std::string(raw_name));
    std::string value = QueryUnescape(raw_value).value_or(std::string(raw_value));
    params[std::move(name)].push_back(std::move(value));
  }
  return params;
}

// Each value of a name becomes its own name=value pair, in the iteration order of params. A name
// with no values writes nothing.
std::string EncodeQuery(const Params& params) {
  std::string out;
  for (const auto& [name, values] : params) {
    std::string escaped_name = QueryEscape(name);
    for (const auto& value : values) {
      if (!out.empty()) out.push_back('&');
      out.append(escaped_name).push_back('=');
      out.append(QueryEscape(value));
    }
  }
  return out;
}

}  // namespace vantry::http
