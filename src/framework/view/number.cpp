/*
 * Converts number-token text to a Value: an Int parse comes first, and a Float parse follows only
 * if the text was not an integer and carries float syntax. Both parsers check underscore
 * placement, strip the underscores and the sign, and then read the digits. Character constants
 * skip both parsers.
 */
#include "framework/view/number.h"

#include <charconv>
#include <cstdint>

#include "framework/view/format.h"

namespace vantry::view::internal {

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Underscores may only separate digits (or follow a base prefix).
bool UnderscoreOK(std::string_view s) {
  // An underscore may follow only a digit or a base prefix and may not end the literal: "1_000"
  // and "0x_FF" pass; "_1", "1__0", "1_" and "1_.5" fail.
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (Lower(s[1]) == 'b' || Lower(s[1]) == 'o' || Lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

std::string WithoutUnderscores(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '_') out += c;
  return out;
}

enum class IntParse { Ok, Overflow, Invalid };

IntParse ParseInt(std::string_view text, int64_t* out) {
  if (!UnderscoreOK(text)) return IntParse::Invalid;
  std::string s = WithoutUnderscores(text);
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  // A leading 0 with no letter means octal: "017" is 15 and "08" is Invalid. A lone "0" stays
  // decimal.
  if (v.size() >= 2 && v[0] == '0') {
    char p = Lower(v[1]);
    if (p == 'x') {
      base = 16, v.remove_prefix(2);
    } else if (p == 'o') {
      base = 8, v.remove_prefix(2);
    } else if (p == 'b') {
      base = 2, v.remove_prefix(2);
    } else {
      base = 8, v.remove_prefix(1);
    }
  }
  if (v.empty()) return IntParse::Invalid;
  uint64_t magnitude = 0;
  bool overflow = false;
  // Letters are read as digits 10 to 15 and then checked against the base, so "1e3" is Invalid
  // here and goes on to the float parse.
  for (char c : v) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (Lower(c) >= 'a' && Lower(c) <= 'f') {
      digit = Lower(c) - 'a' + 10;
    } else {
      return IntParse::Invalid;
    }
    if (digit >= base) return IntParse::Invalid;
    // Overflow stops the accumulating but not the scanning, so a later bad digit still gives
    // Invalid.
    if (magnitude > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
      overflow = true;
    } else {
      magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
  }
  // The negative limit is one larger: "-9223372036854775808" fits, while the same digits without
  // the sign overflow.
  uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (overflow || magnitude > limit) return IntParse::Overflow;
  *out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return IntParse::Ok;
}

bool IsDigits(std::string_view s, bool hex) {
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f');
    if (!ok) return false;
  }
  return true;
}

// A floating-point literal: digits with an optional point and exponent, or a
// hexadecimal mantissa with a mandatory 'p' exponent.
bool ParseFloat(std::string_view text, double* out) {
  if (!UnderscoreOK(text)) return false;
  std::string s = WithoutUnderscores(text);
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  // The sign and "0x" come off because std::from_chars accepts neither a leading '+' nor, in hex
  // format, the prefix; the sign is applied to the result.
  bool hex = v.size() >= 2 && v[0] == '0' && Lower(v[1]) == 'x';
  if (hex) v.remove_prefix(2);
  // In hex 'e' is a digit, so only 'p' starts the exponent, and it is required.
  size_t exp_at = v.find_first_of(hex ? "pP" : "eE");
  if (hex && exp_at == std::string_view::npos) return false;
  std::string_view mantissa = v.substr(0, exp_at);
  size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? "" : mantissa.substr(point + 1);
  // Digits are needed on at least one side of the point: "1." and ".5" pass, "." fails.
  if (whole.empty() && frac.empty()) return false;
  if (!IsDigits(whole, hex) || !IsDigits(frac, hex)) return false;
  if (exp_at != std::string_view::npos) {
    std::string_view exp = v.substr(exp_at + 1);
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
    if (exp.empty() || !IsDigits(exp, false)) return false;
  }
  double d = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), d,
                             hex ? std::chars_format::hex : std::chars_format::general);
  // from_chars must consume every byte; an out-of-range result counts as an error too.
  if (res.ec != std::errc() || res.ptr != v.data() + v.size()) return false;
  *out = negative ? -d : d;
  return true;
}

}  // namespace

std::optional<Value> ParseNumber(std::string_view text, bool is_char, std::string* error) {
  if (is_char) {
    char32_t r;
    if (!UnquoteRune(text, &r)) {
      *error = "malformed character constant: " + std::string(text);
      return std::nullopt;
    }
    return Value(static_cast<int64_t>(r));
  }
  // A trailing 'i' is refused before any numeric parse.
  if (!text.empty() && text.back() == 'i') {
    *error = "complex numbers are not supported: " + GoQuote(text);
    return std::nullopt;
  }
  int64_t i;
  switch (ParseInt(text, &i)) {
    case IntParse::Ok:
      return Value(i);
    case IntParse::Overflow:
      *error = "integer overflow: " + GoQuote(text);
      return std::nullopt;
    case IntParse::Invalid:
      break;
  }
  double d;
  // In hex 'e' is a digit, so only '.' or 'p' mark a float: "0x1e3" was already parsed above as
  // the integer 483, and "0x1.8p1" gives 3.0.
  bool hex = text.find_first_of("xX") != std::string_view::npos;
  bool float_syntax = text.find_first_of(hex ? ".pP" : ".eEpP") != std::string_view::npos;
  if (float_syntax && ParseFloat(text, &d)) return Value(d);
  *error = "illegal number syntax: " + GoQuote(text);
  return std::nullopt;
}

}  // namespace vantry::view::internal
