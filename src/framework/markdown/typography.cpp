// Typographic signs the parser's smart punctuation leaves alone: (c) (r) (tm)
// and fractions of digits. Quotes, dashes and the ellipsis are the parser's.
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

size_t DigitRunEnd(std::string_view s, size_t at) {
  while (at < s.size() && IsDigit(s[at])) ++at;
  return at;
}

// A digit can start a fraction only where a number starts: not inside a word,
// a path ("2021/03/04") or a decimal ("1.5/2").
bool CanStartNumber(std::string_view s, size_t at) {
  if (at == 0) return true;
  const char prev = s[at - 1];
  return !IsAsciiAlnum(prev) && prev != '/' && prev != '.';
}

bool EndsNumber(std::string_view s, size_t at) {
  if (at == s.size()) return true;
  return !IsAsciiAlnum(s[at]) && s[at] != '/';
}

bool IsSign(std::string_view s, size_t at) {
  return StartsWithNoCase(s, at, "(c)") || StartsWithNoCase(s, at, "(r)") ||
         StartsWithNoCase(s, at, "(tm)");
}

// Whether `s` holds a sign or a digit/digit pair; exact boundaries are checked
// while rewriting.
bool HasCandidate(std::string_view s) {
  for (size_t at = s.find_first_of("(/"); at != std::string_view::npos;
       at = s.find_first_of("(/", at + 1)) {
    if (s[at] == '(' ? IsSign(s, at)
                     : at > 0 && at + 1 < s.size() && IsDigit(s[at - 1]) && IsDigit(s[at + 1])) {
      return true;
    }
  }
  return false;
}

struct Piece {
  bool html;
  std::string text;
};

class Rewriter {
 public:
  void Text(std::string_view t) { pieces_.back().text.append(t); }
  void Text(char c) { pieces_.back().text.push_back(c); }
  void Html(std::string html) {
    pieces_.push_back({true, std::move(html)});
    pieces_.push_back({false, {}});
  }
  std::vector<Piece>& pieces() { return pieces_; }

 private:
  std::vector<Piece> pieces_{{false, {}}};
};

}  // namespace

void ApplyTypography(cmark_node* text) {
  const std::string_view s = Literal(text);
  if (!HasCandidate(s)) return;  // most text: nothing to rewrite, nothing copied

  Rewriter out;
  bool changed = false;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '(') {
      if (StartsWithNoCase(s, i, "(c)")) {
        out.Text("\u00a9"), i += 3, changed = true;
        continue;
      }
      if (StartsWithNoCase(s, i, "(r)")) {
        out.Text("\u00ae"), i += 3, changed = true;
        continue;
      }
      if (StartsWithNoCase(s, i, "(tm)")) {
        out.Text("\u2122"), i += 4, changed = true;
        continue;
      }
    } else if (IsDigit(c)) {
      const size_t numerator_end = DigitRunEnd(s, i);
      if (CanStartNumber(s, i) && numerator_end < s.size() && s[numerator_end] == '/') {
        const size_t denominator_end = DigitRunEnd(s, numerator_end + 1);
        if (denominator_end > numerator_end + 1 && EndsNumber(s, denominator_end)) {
          const std::string_view numerator = s.substr(i, numerator_end - i);
          const std::string_view denominator =
              s.substr(numerator_end + 1, denominator_end - numerator_end - 1);
          if (numerator == "1" && denominator == "2") {
            out.Text("\u00bd");
          } else if (numerator == "1" && denominator == "4") {
            out.Text("\u00bc");
          } else if (numerator == "3" && denominator == "4") {
            out.Text("\u00be");
          } else {
            out.Html("<sup>" + std::string(numerator) + "</sup>&frasl;<sub>" +
                     std::string(denominator) + "</sub>");
          }
          i = denominator_end, changed = true;
          continue;
        }
      }
      // Not a fraction: copy the whole digit run so that its inner digits are
      // not taken for the start of another number.
      out.Text(s.substr(i, numerator_end - i));
      i = numerator_end;
      continue;
    }
    out.Text(c);
    ++i;
  }
  if (!changed) return;

  std::vector<Piece>& pieces = out.pieces();
  for (size_t k = 0; k + 1 < pieces.size(); ++k) {
    if (pieces[k].html) {
      cmark_node_insert_before(text, NewInlineHtml(pieces[k].text));
    } else if (!pieces[k].text.empty()) {
      cmark_node_insert_before(text, NewText(pieces[k].text));
    }
  }
  SetLiteral(text, pieces.back().text);
}

}  // namespace vantry::markdown::internal
