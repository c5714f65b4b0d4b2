// Typographic signs the parser's smart punctuation leaves alone: (c) (r) (tm)
// and fractions of digits. Quotes, dashes and the ellipsis are the parser's.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/markdown/passes.h"

namespace vantry::markdown::internal {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (Lower(s[at + k]) != word[k]) return false;
  }
  return true;
}

// A fraction's numerator must start a number: not inside a word, a path
// ("2021/03/04") or a decimal ("1.5/2"); its denominator must end one.
bool StartsNumber(std::string_view s, size_t at) {
  if (at == 0) return true;
  const char prev = s[at - 1];
  return !IsAsciiAlnum(prev) && prev != '/' && prev != '.';
}
bool EndsNumber(std::string_view s, size_t at) {
  return at == s.size() || (!IsAsciiAlnum(s[at]) && s[at] != '/');
}

struct Replacement {
  size_t start, end;  // the replaced bytes
  std::string text;
  bool html;  // raw HTML rather than text
};

std::optional<Replacement> Sign(std::string_view s, size_t at) {
  if (StartsWithNoCase(s, at, "(c)")) return Replacement{at, at + 3, "\u00a9", false};
  if (StartsWithNoCase(s, at, "(r)")) return Replacement{at, at + 3, "\u00ae", false};
  if (StartsWithNoCase(s, at, "(tm)")) return Replacement{at, at + 4, "\u2122", false};
  return std::nullopt;
}

// The fraction around the '/' at `slash`, not reaching before `from`.
std::optional<Replacement> Fraction(std::string_view s, size_t slash, size_t from) {
  size_t start = slash;
  while (start > from && IsDigit(s[start - 1])) --start;
  size_t end = slash + 1;
  while (end < s.size() && IsDigit(s[end])) ++end;
  if (start == slash || end == slash + 1 || !StartsNumber(s, start) || !EndsNumber(s, end)) {
    return std::nullopt;
  }
  const std::string_view numerator = s.substr(start, slash - start);
  const std::string_view denominator = s.substr(slash + 1, end - slash - 1);
  if (numerator == "1" && denominator == "2") return Replacement{start, end, "\u00bd", false};
  if (numerator == "1" && denominator == "4") return Replacement{start, end, "\u00bc", false};
  if (numerator == "3" && denominator == "4") return Replacement{start, end, "\u00be", false};
  return Replacement{
      start, end,
      "<sup>" + std::string(numerator) + "</sup>&frasl;<sub>" + std::string(denominator) + "</sub>",
      true};
}

std::optional<Replacement> NextReplacement(std::string_view s, size_t from) {
  // Two memchr-speed searches instead of a byte-by-byte scan for either character.
  size_t paren = s.find('(', from), slash = s.find('/', from);
  while (paren != std::string_view::npos || slash != std::string_view::npos) {
    if (paren < slash) {
      if (auto r = Sign(s, paren)) return r;
      paren = s.find('(', paren + 1);
    } else {
      if (auto r = Fraction(s, slash, from)) return r;
      slash = s.find('/', slash + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

bool MayNeedTypography(std::string_view markdown) {
  // Entities and backslash escapes can make "(" "/" or digits that the source
  // does not show as such; then look at every text.
  if (markdown.find('&') != std::string_view::npos) return true;
  if (markdown.find('\\') != std::string_view::npos) return true;
  for (size_t at = markdown.find('('); at != std::string_view::npos;
       at = markdown.find('(', at + 1)) {
    const char next = at + 1 < markdown.size() ? Lower(markdown[at + 1]) : '\0';
    if (next == 'c' || next == 'r' || next == 't') return true;
  }
  for (size_t at = markdown.find('/'); at != std::string_view::npos;
       at = markdown.find('/', at + 1)) {
    if (at > 0 && at + 1 < markdown.size() && IsDigit(markdown[at - 1]) &&
        IsDigit(markdown[at + 1])) {
      return true;
    }
  }
  return false;
}

void ApplyTypography(cmark_node* text) {
  const std::string_view s = Literal(text);
  std::optional<Replacement> next = NextReplacement(s, 0);
  if (!next) return;  // most text: nothing rewritten, nothing copied

  // Plain text is gathered in `pending`; raw HTML splits the node.
  std::string pending;
  size_t pos = 0;
  for (; next; next = NextReplacement(s, pos)) {
    pending.append(s.substr(pos, next->start - pos));
    if (next->html) {
      if (!pending.empty()) cmark_node_insert_before(text, NewText(pending));
      cmark_node_insert_before(text, NewInlineHtml(next->text));
      pending.clear();
    } else {
      pending.append(next->text);
    }
    pos = next->end;
  }
  pending.append(s.substr(pos));
  SetLiteral(text, pending);
}

}  // namespace vantry::markdown::internal
