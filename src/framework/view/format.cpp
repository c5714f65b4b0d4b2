/*
 * Implements the template language's print, println and printf, plus literal quoting and
 * unquoting. Sprintf walks the format once, collecting flags, width, precision and [n] argument
 * indexes into a Printer's Flags. It then hands each argument to Printer::PrintArg, which picks
 * the integer, float, string or byte-hex formatter by the Value's kind and the verb; all of them
 * append to the one buffer. Floats go through DecimalDigits, which splits a double into
 * significant digits and a decimal-point position that FormatE and FormatF lay out. Mismatches are
 * written inline as %!verb(...) markers, and Unquote and UnquoteRune read literals back through
 * ReadChar.
 */
#include "framework/view/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/value/record.h"
#include "framework/view/utf8.h"

namespace vantry::view::internal {

namespace {

// Index 16 holds the letter written after '0' in the # prefix of %x and %X, so one table supplies
// both the digits and the prefix.
constexpr std::string_view kLowerHex = "0123456789abcdefx";
constexpr std::string_view kUpperHex = "0123456789ABCDEFX";

// Widths and precisions beyond this are refused, which keeps a template from
// asking for gigabytes of padding.
constexpr int kTooLarge = 1000000;

void AppendQuotedRune(std::string& out, char32_t r, char quote, bool ascii_only) {
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (ascii_only ? (r < 0x80 && IsPrint(r)) : IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  // Sixteen bytes hold the longest form, "\U" plus eight hex digits and the terminator.
  char buf[16];
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (r < ' ' || r == 0x7F) {
    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r));
  } else {
    std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(r));
  }
  out += buf;
}

// Decides whether %#q may use backquotes: invalid UTF-8, a backquote, U+FEFF, DEL or any control
// character other than tab forces the double-quoted form.
bool CanBackquote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len;
    char32_t r = DecodeRune(s.substr(i), &len);
    // Invalid UTF-8 decodes as kRuneError with length 1 on a non-ASCII byte; a properly encoded
    // U+FFFD has length 3 and is accepted.
    if (len == 1 && r == kRuneError && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    if (r == '`' || r == 0xFEFF) return false;
    if (r < ' ' && r != '\t') return false;
    if (r == 0x7F) return false;
    i += len;
  }
  return true;
}

// Decimal digits of |v| and the position of the decimal point: the value is
// 0.d1d2d3… × 10^dp. prec < 0: the shortest digits that read back the same;
// otherwise `prec` significant digits, trailing zeros removed.
struct Digits {
  std::string d;
  int dp = 0;
};

// Reads the digits out of a scientific rendering: to_chars without a precision gives the shortest
// round-trip form, and %.*e gives prec significant digits. For example, 1234.5 shortest is
// "1.2345e+03", giving d "12345" and dp 4, i.e. 0.12345 × 10^4.
Digits DecimalDigits(double v, int prec) {
  v = std::fabs(v);
  Digits out;
  // Zero becomes the single digit 0 with dp 1, which FormatE shows with exponent 0 and FormatF as
  // "0".
  if (v == 0) {
    out.d = "0";
    out.dp = 1;
    return out;
  }
  char buf[512];
  if (prec < 0) {
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    *res.ptr = '\0';
  } else {
    // prec - 1 digits after the point give prec significant digits; the max keeps a precision of 0
    // from going negative.
    std::snprintf(buf, sizeof buf, "%.*e", std::max(prec - 1, 0), v);
  }
  char* e = std::strchr(buf, 'e');
  int exp = std::atoi(e + 1);
  for (char* p = buf; p < e; ++p)
    if (*p != '.') out.d += *p;
  while (out.d.size() > 1 && out.d.back() == '0') out.d.pop_back();
  // Scientific form has one digit before the point while Digits puts them all after it, hence the
  // +1.
  out.dp = exp + 1;
  return out;
}

// Writes at least two exponent digits: 5 gives "e+05", -123 gives "e-123".
void AppendExponent(std::string& out, int exp, char letter) {
  out += letter;
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) out += '0';
  out += std::to_string(exp);
}

// %e form of digits with `prec` digits after the point.
std::string FormatE(const Digits& d, int prec, char letter) {
  // Digits past prec are dropped, not rounded, so callers pass digits already rounded to prec + 1
  // significant digits; e.g. d "12345", dp 4, prec 2 gives "1.23e+03".
  std::string out(1, d.d[0]);
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) out += i < static_cast<int>(d.d.size()) ? d.d[i] : '0';
  }
  // A value 0.d × 10^dp written as d.ddd has exponent dp - 1; zero is forced to exponent 0.
  int exp = d.d == "0" ? 0 : d.dp - 1;
  AppendExponent(out, exp, letter);
  return out;
}

// %f form of digits with `prec` digits after the point.
std::string FormatF(const Digits& d, int prec) {
  // The integer part is the first dp digits, padded with zeros, or "0" when dp ≤ 0. Fraction digit
  // i sits at index dp + i - 1; e.g. 0.005 (d "5", dp -2) with prec 3 reads indexes -2, -1 and 0,
  // giving "0.005".
  std::string out;
  int nd = static_cast<int>(d.d.size());
  if (d.dp > 0) {
    for (int i = 0; i < d.dp; ++i) out += i < nd ? d.d[i] : '0';
  } else {
    out = "0";
  }
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) {
      int j = d.dp + i - 1;
      out += (j >= 0 && j < nd) ? d.d[j] : '0';
    }
  }
  return out;
}

// frexp gives m in [0.5, 1). Scaling by 2^53 yields an integer whose leading 1 sits at bit 52, and
// e - 1 is the exponent of the 1.xxx form. Subnormals are normalised by frexp as well, so every
// non-zero value leads with 1; e.g. 1.0 gives mant 2^52, exp 0 and "0x1p+00".
std::string FormatHexFloat(double v, int prec, bool upper) {
  std::string_view digits = upper ? kUpperHex : kLowerHex;
  std::string out;
  if (std::signbit(v)) out += '-';
  v = std::fabs(v);
  uint64_t mant = 0;
  int exp = 0;
  if (v != 0) {
    int e;
    double m = std::frexp(v, &e);                     // v = m × 2^e, 0.5 ≤ m < 1
    mant = static_cast<uint64_t>(std::ldexp(m, 53));  // 53 significant bits, leading 1
    exp = e - 1;
  }
  // mant holds 1 integer bit and 52 fraction bits (13 hex digits).
  int frac_digits = 13;
  // Drops 4 × (13 - prec) low bits and rounds half to even on them; e.g. prec 0 shifts out all 52
  // fraction bits.
  if (prec >= 0 && prec < 13) {
    int shift = 4 * (13 - prec);
    uint64_t half = uint64_t{1} << (shift - 1);
    uint64_t rest = mant & ((uint64_t{1} << shift) - 1);
    mant >>= shift;
    if (rest > half || (rest == half && (mant & 1))) ++mant;
    // After the shift mant has 4 × prec + 1 significant bits; a carry above them means 1.fff
    // rounded up to 2.0, so it is halved and the exponent rises by one.
    if (mant >> (4 * prec + 1)) {  // rounded up to 2.0
      mant >>= 1;
      ++exp;
    }
    frac_digits = prec;
  }
  std::string frac;
  for (int i = frac_digits - 1; i >= 0; --i) frac += digits[(mant >> (4 * i)) & 0xF];
  if (prec < 0) {
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  }
  out += "0";
  out += upper ? 'X' : 'x';
  // The digit before the point is 1 for every non-zero value and 0 for zero.
  out += (v == 0) ? '0' : '1';
  if (!frac.empty()) out += "." + frac;
  AppendExponent(out, exp, upper ? 'P' : 'p');
  return out;
}

// %b prints the integer mantissa in decimal and a power-of-two exponent, read straight from the
// IEEE bits. A zero exponent field means a subnormal with no implicit bit, weighted as field 1.
// For example, 1.0 has field 1023 and mantissa 2^52, giving "4503599627370496p-52".
std::string FormatBinaryFloat(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  if (exp == 0) {
    exp = 1;
  } else {
    mant |= uint64_t{1} << 52;
  }
  exp -= 1023 + 52;
  std::string out = (bits >> 63) ? "-" : "";
  out += std::to_string(mant) + "p";
  if (exp >= 0) out += '+';
  return out + std::to_string(exp);
}

// A number in the given float verb, with a '-' sign only.
std::string FormatFloatVerb(double v, char verb, int prec) {
  // NaN and infinities bypass every verb; the explicit '+' on +Inf is kept or dropped later by
  // FmtFloat.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  std::string sign = std::signbit(v) ? "-" : "";
  switch (verb) {
    case 'b':
      return FormatBinaryFloat(v);
    case 'x':
    case 'X':
      return FormatHexFloat(v, prec, verb == 'X');
    case 'e':
    case 'E': {
      // %e with p digits after the point needs p + 1 significant digits; without a precision, the
      // shortest digits decide how many follow the point.
      Digits d = DecimalDigits(v, prec < 0 ? -1 : prec + 1);
      if (prec < 0) prec = static_cast<int>(d.d.size()) - 1;
      return sign + FormatE(d, prec, verb);
    }
    case 'f':
    case 'F': {
      if (prec >= 0) {
        // The integer part of a finite double has at most 309 digits, so prec plus 400 bytes
        // always holds the %.*f text.
        std::vector<char> buf(static_cast<size_t>(prec) + 400);
        std::snprintf(buf.data(), buf.size(), "%.*f", prec, std::fabs(v));
        return sign + buf.data();
      }
      // Without a precision, %f shows every significant digit: 0.125 (d "125", dp 0) gets 3
      // fraction digits, and 1e20 (d "1", dp 21) gets none.
      Digits d = DecimalDigits(v, -1);
      return sign + FormatF(d, std::max(static_cast<int>(d.d.size()) - d.dp, 0));
    }
    // %g chooses e form when the decimal exponent is below -4 or at least eprec. With shortest
    // digits the threshold is 6, so 1234567.0 gives "1.234567e+06" and 123456.0 gives "123456".
    default: {  // 'g', 'G'
      bool shortest = prec < 0;
      if (prec == 0) prec = 1;
      Digits d = DecimalDigits(v, prec);
      int nd = static_cast<int>(d.d.size());
      if (shortest) prec = nd;
      int eprec = prec;
      if (eprec > nd && nd >= d.dp) eprec = nd;
      if (shortest) eprec = 6;
      int exp = d.dp - 1;
      if (exp < -4 || exp >= eprec) {
        // The e form never shows more digits than there are, so %g drops trailing zeros.
        if (prec > nd) prec = nd;
        return sign + FormatE(d, prec - 1, verb == 'G' ? 'E' : 'e');
      }
      // When the precision exceeds the integer digits, only the remaining significant digits form
      // the fraction; e.g. 0.5 with %.5g gives d "5", dp 0 and then "0.5".
      if (prec > d.dp) prec = nd;
      return sign + FormatF(d, std::max(prec - d.dp, 0));
    }
  }
}

// plus_v and sharp_v carry %+v and %#v; Sprintf moves + and # into them for verb v, so numbers
// inside get no sign or prefix.
struct Flags {
  bool plus = false, minus = false, sharp = false, space = false, zero = false;
  bool plus_v = false, sharp_v = false;
  bool wid_present = false, prec_present = false;
  int wid = 0, prec = 0;
};

// Holds the output and the flags of the current verb for one Sprintf call; ClearFlags resets f
// before each verb.
class Printer {
 public:
  std::string buf;
  Flags f;

  void ClearFlags() { f = Flags{}; }

  // Zero padding is used only when padding on the left; the '-' flag always pads with blanks.
  void WritePadding(int n) {
    if (n <= 0) return;
    buf.append(static_cast<size_t>(n), f.zero && !f.minus ? '0' : ' ');
  }

  // Width counts runes, not bytes: "é" under %3s gets two blanks.
  void Pad(std::string_view s) {
    if (!f.wid_present || f.wid == 0) {
      buf += s;
      return;
    }
    int width = f.wid - static_cast<int>(RuneCount(s));
    if (!f.minus) {
      WritePadding(width);
      buf += s;
    } else {
      buf += s;
      WritePadding(width);
    }
  }

  // String precision counts runes: %.2s of "héllo" gives "hé".
  std::string Truncate(std::string_view s) const {
    if (f.prec_present) return std::string(s.substr(0, RuneOffset(s, static_cast<size_t>(f.prec))));
    return std::string(s);
  }

  void FmtS(std::string_view s) { Pad(Truncate(s)); }

  void FmtQ(std::string_view s) {
    std::string t = Truncate(s);
    // %#q uses backquotes when CanBackquote allows; '+' makes the double-quoted form escape all
    // non-ASCII.
    if (f.sharp && CanBackquote(t)) {
      Pad("`" + t + "`");
      return;
    }
    Pad(GoQuote(t, f.plus));
  }

  // Precision limits the bytes read, not the digits written. The width is worked out first for
  // padding: "ab" under "% #x" gives 2 × 2 = 4, doubled for per-byte 0x prefixes to 8, plus 1
  // separator, i.e. 9 for "0x61 0x62".
  void FmtSbx(std::string_view s, std::string_view digits) {
    int length = static_cast<int>(s.size());
    if (f.prec_present && f.prec < length) length = f.prec;
    int width = 2 * length;
    if (width > 0) {
      if (f.space) {
        if (f.sharp) width *= 2;
        width += length - 1;
      } else if (f.sharp) {
        width += 2;
      }
    } else {
      // Empty input writes nothing but the width in padding.
      if (f.wid_present) WritePadding(f.wid);
      return;
    }
    if (f.wid_present && f.wid > width && !f.minus) WritePadding(f.wid - width);
    if (f.sharp) {
      buf += '0';
      buf += digits[16];
    }
    for (int i = 0; i < length; ++i) {
      if (f.space && i > 0) {
        buf += ' ';
        if (f.sharp) {
          buf += '0';
          buf += digits[16];
        }
      }
      unsigned char c = static_cast<unsigned char>(s[i]);
      buf += digits[c >> 4];
      buf += digits[c & 0xF];
    }
    if (f.wid_present && f.wid > width && f.minus) WritePadding(f.wid - width);
  }

  // Builds digits least significant first, appends prefix and sign, then reverses. Precision is a
  // minimum digit count. With '0', a width and no precision, the width turns into that count minus
  // room for a sign, so zeros go after the sign: %05d of -42 gives "0042", then "-0042".
  void FmtInteger(uint64_t u, int base, bool is_signed, char verb, std::string_view digits) {
    bool negative = is_signed && static_cast<int64_t>(u) < 0;
    // Unsigned negation yields the magnitude, the most negative int64 included.
    if (negative) u = -u;
    int prec = 0;
    if (f.prec_present) {
      prec = f.prec;
      // %.0d of zero prints no digits, only the width in blanks.
      if (prec == 0 && u == 0) {
        bool old_zero = f.zero;
        f.zero = false;
        WritePadding(f.wid);
        f.zero = old_zero;
        return;
      }
    } else if (f.zero && !f.minus && f.wid_present) {
      prec = f.wid;
      if (negative || f.plus || f.space) --prec;
    }
    std::string num;
    do {
      num += digits[u % static_cast<uint64_t>(base)];
      u /= static_cast<uint64_t>(base);
    } while (u != 0);
    while (static_cast<int>(num.size()) < prec) num += '0';
    if (f.sharp) {
      if (base == 2) {
        num += "b0";
      } else if (base == 8) {
        // num is reversed, so back() is the leading digit; octal # adds a 0 only when none leads
        // already.
        if (num.back() != '0') num += '0';
      } else if (base == 16) {
        num += digits[16];
        num += '0';
      }
    }
    // %O always gets the 0o prefix, # or not.
    if (verb == 'O') num += "o0";
    if (negative) {
      num += '-';
    } else if (f.plus) {
      num += '+';
    } else if (f.space) {
      num += ' ';
    }
    std::reverse(num.begin(), num.end());
    bool old_zero = f.zero;
    // Zero padding was already turned into digits above, so Pad must not add more.
    f.zero = false;
    Pad(num);
    f.zero = old_zero;
  }

  // Prepends '+' to give every number a sign position; the space flag turns it into a blank. NaN
  // and Inf are never zero-padded, and NaN drops its sign unless '+' or ' ' was given.
  void FmtFloat(double v, char verb, int prec) {
    if (f.prec_present) prec = f.prec;
    std::string num = FormatFloatVerb(v, verb, prec);
    if (num[0] != '-' && num[0] != '+') num = "+" + num;
    if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
    if (num[1] == 'I' || num[1] == 'N') {
      bool old_zero = f.zero;
      f.zero = false;
      if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
      Pad(num);
      f.zero = old_zero;
      return;
    }
    // Zero padding goes between the sign and the digits: %08.2f of -3.5 gives "-3.50", then
    // "-0003.50".
    if (f.plus || num[0] != '+') {
      if (f.zero && !f.minus && f.wid_present && f.wid > static_cast<int>(num.size())) {
        buf += num[0];
        WritePadding(f.wid - static_cast<int>(num.size()));
        buf.append(num, 1);
        return;
      }
      Pad(num);
      return;
    }
    // A positive number without '+' or ' ' loses the '+' added above.
    Pad(std::string_view(num).substr(1));
  }

  // Writes U+ with at least four hex digits, or the given precision; %#U also appends the
  // character when printable, e.g. 0x41 gives "U+0041 'A'".
  void FmtUnicode(uint64_t u) {
    char hex[32];
    int prec = f.prec_present ? std::min(f.prec, 64) : 4;
    std::snprintf(hex, sizeof hex, "U+%0*llX", prec, static_cast<unsigned long long>(u));
    std::string out = hex;
    if (f.sharp && u <= kMaxRune && IsPrint(static_cast<char32_t>(u))) {
      out += " '";
      AppendRune(out, static_cast<char32_t>(u));
      out += "'";
    }
    bool old_zero = f.zero;
    f.zero = false;
    Pad(out);
    f.zero = old_zero;
  }

  // The offending value is printed with %v under the current flags, after its type name.
  void BadVerb(char32_t verb, const Value& v) {
    buf += "%!";
    AppendRune(buf, verb);
    buf += '(';
    if (v.IsNull()) {
      buf += "<nil>";
    } else {
      buf += TypeName(v);
      buf += '=';
      PrintArg(v, 'v');
    }
    buf += ')';
  }

  void FmtInt(int64_t i, char32_t verb, const Value& v) {
    uint64_t u = static_cast<uint64_t>(i);
    switch (verb) {
      case 'v':
      case 'd':
        return FmtInteger(u, 10, true, 'd', kLowerHex);
      case 'b':
        return FmtInteger(u, 2, true, 'b', kLowerHex);
      case 'o':
      case 'O':
        return FmtInteger(u, 8, true, static_cast<char>(verb), kLowerHex);
      case 'x':
        return FmtInteger(u, 16, true, 'x', kLowerHex);
      case 'X':
        return FmtInteger(u, 16, true, 'X', kUpperHex);
      case 'c': {
        std::string s;
        // %c and %q read the integer as a code point; negative numbers wrap to huge unsigned
        // values, and those above kMaxRune become kRuneError.
        AppendRune(s, u > kMaxRune ? kRuneError : static_cast<char32_t>(u));
        return Pad(s);
      }
      case 'q':
        return Pad(GoQuoteRune(u > kMaxRune ? kRuneError : static_cast<char32_t>(u), f.plus));
      case 'U':
        return FmtUnicode(u);
      default:
        return BadVerb(verb, v);
    }
  }

  void FmtString(const std::string& s, char32_t verb, const Value& v) {
    switch (verb) {
      case 'v':
        // %v of a string is %s, or the quoted form under %#v.
        return f.sharp_v ? FmtQ(s) : FmtS(s);
      case 's':
        return FmtS(s);
      case 'x':
        return FmtSbx(s, kLowerHex);
      case 'X':
        return FmtSbx(s, kUpperHex);
      case 'q':
        return FmtQ(s);
      default:
        return BadVerb(verb, v);
    }
  }

  // Prints key:value pairs separated by blanks, in the container's iteration order, applying the
  // same verb to keys and values.
  template <class Entries>
  void PrintEntries(std::string_view open, const Entries& entries, char32_t verb) {
    buf += open;
    bool first = true;
    for (const auto& [key, value] : entries) {
      if (!first) buf += ' ';
      first = false;
      PrintArg(Value(key), verb);
      buf += ':';
      PrintArg(value, verb);
    }
    buf += ']';
  }

  void PrintArg(const Value& v, char32_t verb) {
    // %T works for every kind and goes through FmtS, so width and precision apply to the type
    // name.
    if (verb == 'T') return FmtS(TypeName(v));
    switch (v.kind()) {
      case Value::Kind::Null:
        if (verb == 'v') return Pad("<nil>");
        return BadVerb(verb, v);
      case Value::Kind::Bool:
        if (verb == 't' || verb == 'v') return Pad(v.AsBool() ? "true" : "false");
        return BadVerb(verb, v);
      case Value::Kind::Int:
        return FmtInt(v.AsInt(), verb, v);
      case Value::Kind::Float:
        switch (verb) {
          case 'v':
            // Without a precision, %v uses the display form from FormatFloat; with one, it falls
            // back to %g.
            if (!f.prec_present) return FmtFloatShortest(v.AsFloat());
            return FmtFloat(v.AsFloat(), 'g', -1);
          case 'b':
          case 'g':
          case 'G':
          case 'x':
          case 'X':
            return FmtFloat(v.AsFloat(), static_cast<char>(verb), -1);
          case 'f':
          case 'e':
          case 'E':
          case 'F':
            return FmtFloat(v.AsFloat(), static_cast<char>(verb), 6);
          default:
            return BadVerb(verb, v);
        }
      case Value::Kind::String:
        return FmtString(v.AsString(), verb, v);
      case Value::Kind::Time:
        if (verb == 'v' || verb == 's' || verb == 'x' || verb == 'X' || verb == 'q')
          return FmtString(v.AsTime().ToString(), verb == 'v' ? 's' : verb, v);
        return BadVerb(verb, v);
      case Value::Kind::List: {
        buf += '[';
        bool first = true;
        for (const Value& e : v.AsList()) {
          if (!first) buf += ' ';
          first = false;
          PrintArg(e, verb);
        }
        buf += ']';
        return;
      }
      case Value::Kind::Map:
        return PrintEntries("map[", v.AsMap(), verb);
      case Value::Kind::OrderedMap:
        return PrintEntries("map[", v.AsOrderedMap().entries, verb);
      case Value::Kind::Record: {
        const RecordRef& ref = v.AsRecord();
        // A record with no object prints like a null value.
        if (!ref.object) return verb == 'v' ? Pad("<nil>") : BadVerb(verb, v);
        buf += "&{";
        bool first = true;
        // Fields come in the order the record type lists them; %+v writes each field's name before
        // its value.
        for (const auto& field : ref.type->fields()) {
          if (!first) buf += ' ';
          first = false;
          if (f.plus_v) buf += field.name + ":";
          PrintArg(field.get(ref.object.get()), verb);
        }
        buf += '}';
        return;
      }
      case Value::Kind::Function:
        if (verb == 'v') return Pad(ToDisplayString(v));
        return BadVerb(verb, v);
    }
  }

  // %v of a float: the shortest form the language prints values in.
  void FmtFloatShortest(double v) {
    // Unlike FmtFloat, NaN always loses its sign and '+' is never consulted, since Sprintf has
    // moved it into plus_v for %v; only ' ' can show a positive sign.
    std::string num = FormatFloat(v);
    if (num[0] != '-' && num[0] != '+') num = "+" + num;
    if (num[1] == 'I' || num[1] == 'N') {
      bool old_zero = f.zero;
      f.zero = false;
      if (num[1] == 'N') num.erase(0, 1);
      Pad(num);
      f.zero = old_zero;
      return;
    }
    if (num[0] != '+') {
      if (f.zero && !f.minus && f.wid_present && f.wid > static_cast<int>(num.size())) {
        buf += num[0];
        WritePadding(f.wid - static_cast<int>(num.size()));
        buf.append(num, 1);
        return;
      }
      Pad(num);
      return;
    }
    if (f.space) {
      num[0] = ' ';
      Pad(num);
      return;
    }
    Pad(std::string_view(num).substr(1));
  }
};

// Parses a decimal number at s[i…end); `ok` false when there is none or it is
// too large.
int ParseNum(std::string_view s, size_t& i, size_t end, bool& ok) {
  // Stops at the first non-digit; ok is true only when at least one digit was read. Checking
  // before each multiply keeps num within int. A too-large number moves i to end, so the rest of
  // the format is consumed.
  ok = false;
  int num = 0;
  while (i < end && s[i] >= '0' && s[i] <= '9') {
    if (num > kTooLarge) {
      ok = false;
      i = end;
      return 0;
    }
    num = num * 10 + (s[i] - '0');
    ok = true;
    ++i;
  }
  if (num > kTooLarge) {
    ok = false;
    i = end;
    return 0;
  }
  return num;
}

}  // namespace

std::string TypeName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "<nil>";
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Int:
      return "int";
    case Value::Kind::Float:
      return "float64";
    case Value::Kind::String:
      return "string";
    case Value::Kind::Time:
      return "time.Time";
    case Value::Kind::List:
      return "[]interface {}";
    case Value::Kind::Map:
      return "map[string]interface {}";
    case Value::Kind::OrderedMap:
      return "map[interface {}]interface {}";
    case Value::Kind::Record:
      // A record shows as a pointer to its type's name.
      return "*" + v.AsRecord().type->name();
    case Value::Kind::Function:
      return "func(...interface {}) interface {}";
  }
  return "?";
}

// A blank goes between two operands only when neither is a string: (1, 2, "a", 3) gives "1 2a3".
std::string Sprint(std::span<const Value> args) {
  std::string out;
  bool prev_string = false;
  for (size_t i = 0; i < args.size(); ++i) {
    bool is_string = args[i].IsString();
    if (i > 0 && !is_string && !prev_string) out += ' ';
    out += ToDisplayString(args[i]);
    prev_string = is_string;
  }
  return out;
}

std::string Sprintln(std::span<const Value> args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += ToDisplayString(args[i]);
  }
  return out + "\n";
}

// arg_num advances once per verb and once per '*'. An index [n] sets it to n - 1, and any index
// marks the call reordered, which turns off the EXTRA report.
std::string Sprintf(std::string_view format, std::span<const Value> args) {
  Printer p;
  size_t end = format.size();
  size_t arg_num = 0;
  bool reordered = false;
  bool good_arg_num = true;

  // An explicit argument index "[n]" at format[i].
  auto arg_number = [&](size_t& i, bool& found) {
    found = false;
    if (i >= end || format[i] != '[') return;
    reordered = true;
    // An unclosed '[' marks the verb bad and skips only the bracket; non-digits or an n outside
    // 1…args.size() skip past ']' and mark it bad. "%[2]d" with two arguments selects index 1.
    size_t close = format.find(']', i + 1);
    if (close == std::string_view::npos) {
      good_arg_num = false;
      i += 1;
      return;
    }
    size_t j = i + 1;
    bool ok;
    int n = ParseNum(format, j, close, ok);
    if (!ok || j != close) {
      good_arg_num = false;
      i = close + 1;
      return;
    }
    i = close + 1;
    found = true;
    if (n >= 1 && static_cast<size_t>(n) <= args.size()) {
      arg_num = static_cast<size_t>(n - 1);
    } else {
      good_arg_num = false;
    }
  };
  // The argument is consumed even when it is not an int or exceeds kTooLarge; "%*d" with ("x", 5)
  // writes %!(BADWIDTH) and then prints 5.
  auto int_from_arg = [&](int& out) {
    bool ok = false;
    out = 0;
    if (arg_num < args.size()) {
      if (args[arg_num].IsInt()) {
        int64_t n = args[arg_num].AsInt();
        if (n <= kTooLarge && n >= -kTooLarge) {
          out = static_cast<int>(n);
          ok = true;
        }
      }
      ++arg_num;
    }
    return ok;
  };

  size_t i = 0;
  while (i < end) {
    good_arg_num = true;
    size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) p.buf.append(format.substr(lasti, i - lasti));
    if (i >= end) break;
    ++i;  // the '%'
    p.ClearFlags();
    for (; i < end; ++i) {
      char c = format[i];
      if (c == '#') {
        p.f.sharp = true;
      } else if (c == '0') {
        // A '0' after '-' is ignored; a later '-' cancels an earlier '0'.
        p.f.zero = !p.f.minus;
      } else if (c == '+') {
        p.f.plus = true;
      } else if (c == '-') {
        p.f.minus = true;
        p.f.zero = false;
      } else if (c == ' ') {
        p.f.space = true;
      } else {
        break;
      }
    }
    bool after_index;
    arg_number(i, after_index);
    if (i < end && format[i] == '*') {
      ++i;
      p.f.wid_present = int_from_arg(p.f.wid);
      if (!p.f.wid_present) p.buf += "%!(BADWIDTH)";
      // A negative width from '*' means left-justify: the magnitude is kept and '-' is set.
      if (p.f.wid < 0) {
        p.f.wid = -p.f.wid;
        p.f.minus = true;
        p.f.zero = false;
      }
      after_index = false;
    } else {
      bool ok;
      size_t before = i;
      p.f.wid = ParseNum(format, i, end, ok);
      p.f.wid_present = ok;
      // Digits right after an index, as in "%[1]5d", are not allowed; only '*' may follow an index
      // there.
      if (after_index && p.f.wid_present) good_arg_num = false;
      // A width that ParseNum rejected after consuming digits counts as zero.
      if (!ok && i != before) p.f.wid = 0;
    }
    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (after_index) good_arg_num = false;
      arg_number(i, after_index);
      if (i < end && format[i] == '*') {
        ++i;
        p.f.prec_present = int_from_arg(p.f.prec);
        // A negative '*' precision counts as absent and is reported as BADPREC.
        if (p.f.prec < 0) {
          p.f.prec = 0;
          p.f.prec_present = false;
        }
        if (!p.f.prec_present) p.buf += "%!(BADPREC)";
        after_index = false;
      } else {
        bool ok;
        p.f.prec = ParseNum(format, i, end, ok);
        // A '.' with no digits, as in "%.3f" missing its 3, means precision 0.
        if (!ok) p.f.prec = 0;
        p.f.prec_present = true;
      }
    }
    // An index may also come right before the verb, e.g. the [1] in "%[3]*.[2]*[1]f".
    if (!after_index) arg_number(i, after_index);
    if (i >= end) {
      p.buf += "%!(NOVERB)";
      break;
    }
    size_t len = 1;
    char32_t verb = static_cast<unsigned char>(format[i]);
    // Non-ASCII verbs are decoded as whole UTF-8 runes so error markers repeat them intact.
    if (verb >= 0x80) verb = DecodeRune(format.substr(i), &len);
    i += len;

    // %% consumes no argument and ignores flags.
    if (verb == '%') {
      p.buf += '%';
      continue;
    }
    if (!good_arg_num) {
      p.buf += "%!";
      AppendRune(p.buf, verb);
      p.buf += "(BADINDEX)";
      continue;
    }
    if (arg_num >= args.size()) {
      p.buf += "%!";
      AppendRune(p.buf, verb);
      p.buf += "(MISSING)";
      continue;
    }
    if (verb == 'v') {
      // For %v, # and + change meaning (quoted strings, field names), so they move out of the
      // plain flags.
      p.f.sharp_v = p.f.sharp;
      p.f.sharp = false;
      p.f.plus_v = p.f.plus;
      p.f.plus = false;
    }
    p.PrintArg(args[arg_num], verb);
    ++arg_num;
  }

  // Leftover arguments are listed only when no explicit index was used, each with its type.
  if (!reordered && arg_num < args.size()) {
    p.ClearFlags();
    p.buf += "%!(EXTRA ";
    for (size_t k = arg_num; k < args.size(); ++k) {
      if (k > arg_num) p.buf += ", ";
      if (args[k].IsNull()) {
        p.buf += "<nil>";
      } else {
        p.buf += TypeName(args[k]);
        p.buf += '=';
        p.PrintArg(args[k], 'v');
      }
    }
    p.buf += ')';
  }
  return std::move(p.buf);
}

std::string GoQuote(std::string_view s, bool ascii_only) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t len;
    char32_t r = DecodeRune(s.substr(i), &len);
    // Bytes that are not valid UTF-8 come out as \x escapes, one per byte.
    if (len == 1 && r == kRuneError && static_cast<unsigned char>(s[i]) >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += buf;
    } else {
      AppendQuotedRune(out, r, '"', ascii_only);
    }
    i += len;
  }
  return out + "\"";
}

std::string GoQuoteRune(char32_t r, bool ascii_only) {
  std::string out = "'";
  AppendQuotedRune(out, r, '\'', ascii_only);
  return out + "'";
}

std::string QuoteRuneForError(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  char buf[32];
  if (u >= 0x20 && u < 0x7F) {
    // Printable ASCII also shows the character; other bytes, such as a newline, give only
    // "U+000A".
    std::snprintf(buf, sizeof buf, "U+%04X '%c'", u, c);
  } else {
    std::snprintf(buf, sizeof buf, "U+%04X", u);
  }
  return buf;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One character of a quoted literal at s[i]: its value, and whether it was
// written as a byte escape (\x, octal). False when it is not valid.
bool ReadChar(std::string_view s, size_t& i, char quote, char32_t& value, bool& is_byte) {
  is_byte = false;
  if (s[i] != '\\') {
    size_t len;
    value = DecodeRune(s.substr(i), &len);
    if (value == static_cast<char32_t>(quote) && len == 1) return false;
    i += len;
    return true;
  }
  if (i + 1 >= s.size()) return false;
  char c = s[i + 1];
  i += 2;
  switch (c) {
    case 'a':
      value = '\a';
      return true;
    case 'b':
      value = '\b';
      return true;
    case 'f':
      value = '\f';
      return true;
    case 'n':
      value = '\n';
      return true;
    case 'r':
      value = '\r';
      return true;
    case 't':
      value = '\t';
      return true;
    case 'v':
      value = '\v';
      return true;
    case '\\':
      value = '\\';
      return true;
    case '\'':
    case '"':
      value = static_cast<char32_t>(c);
      return c == quote;
    case 'x':
    case 'u':
    case 'U': {
      size_t n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (i + n > s.size()) return false;
      uint32_t v = 0;
      for (size_t k = 0; k < n; ++k) {
        int h = HexValue(s[i + k]);
        if (h < 0) return false;
        v = v * 16 + static_cast<uint32_t>(h);
      }
      i += n;
      value = v;
      is_byte = c == 'x';
      return is_byte || (v <= kMaxRune && (v < 0xD800 || v > 0xDFFF));
    }
    default: {
      if (c < '0' || c > '7' || i + 2 > s.size()) return false;
      uint32_t v = static_cast<uint32_t>(c - '0');
      for (size_t k = 0; k < 2; ++k) {
        char d = s[i + k];
        if (d < '0' || d > '7') return false;
        v = v * 8 + static_cast<uint32_t>(d - '0');
      }
      i += 2;
      value = v;
      is_byte = true;
      return v <= 255;
    }
  }
}

}  // namespace

// Accepts raw `…` and "…" forms only; a raw string may not contain a backquote and has carriage
// returns removed. A double-quoted string may not span lines. Byte escapes append the raw byte, so
// the result can hold invalid UTF-8; unescaped characters are copied as written; other escapes are
// encoded as UTF-8.
bool Unquote(std::string_view text, std::string* out) {
  out->clear();
  if (text.size() < 2) return false;
  char quote = text.front();
  if (text.back() != quote) return false;
  std::string_view body = text.substr(1, text.size() - 2);
  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return false;
    for (char c : body)
      if (c != '\r') *out += c;  // carriage returns are dropped from raw strings
    return true;
  }
  if (quote != '"') return false;
  if (body.find('\n') != std::string_view::npos) return false;
  for (size_t i = 0; i < body.size();) {
    size_t start = i;
    char32_t value;
    bool is_byte;
    if (!ReadChar(body, i, quote, value, is_byte)) return false;
    if (is_byte) {
      *out += static_cast<char>(value);
    } else if (body[start] != '\\') {
      out->append(body.substr(start, i - start));  // kept byte for byte
    } else {
      AppendRune(*out, value);
    }
  }
  return true;
}

// The body must be exactly one character or escape: 'ab' fails because ReadChar stops after one of
// the two bytes. A byte escape yields its value as a code point, so '\xff' gives 255.
bool UnquoteRune(std::string_view text, char32_t* out) {
  if (text.size() < 3 || text.front() != '\'' || text.back() != '\'') return false;
  std::string_view body = text.substr(1, text.size() - 2);
  size_t i = 0;
  bool is_byte;
  if (!ReadChar(body, i, '\'', *out, is_byte)) return false;
  return i == body.size();
}

}  // namespace vantry::view::internal
