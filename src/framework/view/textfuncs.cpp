/*
 * Template functions that work on text: tag stripping, HTML and URL encoding and decoding, date
 * formatting from a number, substrings, truncation, masking, highlighting, case mapping and
 * line-break conversion. Each Func* takes its arguments as a span of Values and reads them through
 * TextArg and IntArg, which coerce or throw ValueError via Fail. Substring-style functions count
 * in runes through RuneCount and RuneOffset, so multi-byte UTF-8 characters are never split.
 * Decoding uses a lazily built entity table and a small hex-digit helper, and case mapping walks
 * the UTF-8 text rune by rune.
 */
#include "framework/view/textfuncs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "framework/view/builtins.h"
#include "framework/view/format.h"
#include "framework/view/utf8.h"

namespace vantry::view::internal {

namespace {

// Every argument conversion failure goes through here, so callers see one ValueError type whatever
// the cause.
[[noreturn]] void Fail(const std::string& message) {
  throw ValueError(message);
}

// Strips spaces, tabs, CR and LF from both ends; an all-whitespace or empty input yields an empty
// view.
std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Named character references known to htmldecode: the HTML 4 set (Latin-1,
// Greek, punctuation, arrows, mathematical signs) plus &apos;.
const std::unordered_map<std::string_view, char32_t>& Entities() {
  // Built once on first call and never freed, so the reference returned stays valid for the rest
  // of the program.
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, char32_t>{
        {"quot", 34},      {"amp", 38},      {"apos", 39},     {"lt", 60},       {"gt", 62},
        {"OElig", 338},    {"oelig", 339},   {"Scaron", 352},  {"scaron", 353},  {"Yuml", 376},
        {"fnof", 402},     {"circ", 710},    {"tilde", 732},   {"ensp", 8194},   {"emsp", 8195},
        {"thinsp", 8201},  {"zwnj", 8204},   {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},
        {"ndash", 8211},   {"mdash", 8212},  {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},
        {"ldquo", 8220},   {"rdquo", 8221},  {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},
        {"bull", 8226},    {"hellip", 8230}, {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},
        {"lsaquo", 8249},  {"rsaquo", 8250}, {"oline", 8254},  {"frasl", 8260},  {"euro", 8364},
        {"image", 8465},   {"weierp", 8472}, {"real", 8476},   {"trade", 8482},  {"alefsym", 8501},
        {"larr", 8592},    {"uarr", 8593},   {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},
        {"crarr", 8629},   {"lArr", 8656},   {"uArr", 8657},   {"rArr", 8658},   {"dArr", 8659},
        {"hArr", 8660},    {"forall", 8704}, {"part", 8706},   {"exist", 8707},  {"empty", 8709},
        {"nabla", 8711},   {"isin", 8712},   {"notin", 8713},  {"ni", 8715},     {"prod", 8719},
        {"sum", 8721},     {"minus", 8722},  {"lowast", 8727}, {"radic", 8730},  {"prop", 8733},
        {"infin", 8734},   {"ang", 8736},    {"and", 8743},    {"or", 8744},     {"cap", 8745},
        {"cup", 8746},     {"int", 8747},    {"there4", 8756}, {"sim", 8764},    {"cong", 8773},
        {"asymp", 8776},   {"ne", 8800},     {"equiv", 8801},  {"le", 8804},     {"ge", 8805},
        {"sub", 8834},     {"sup", 8835},    {"nsub", 8836},   {"sube", 8838},   {"supe", 8839},
        {"oplus", 8853},   {"otimes", 8855}, {"perp", 8869},   {"sdot", 8901},   {"lceil", 8968},
        {"rceil", 8969},   {"lfloor", 8970}, {"rfloor", 8971}, {"lang", 9001},   {"rang", 9002},
        {"loz", 9674},     {"spades", 9824}, {"clubs", 9827},  {"hearts", 9829}, {"diams", 9830},
        {"thetasym", 977}, {"upsih", 978},   {"piv", 982},     {"sigmaf", 962},
    };
    // Consecutive names for a run of code points starting at 160: "nbsp" is 160, "iexcl" 161, and
    // so on in order.
    static constexpr std::string_view kLatin1[] = {
        "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
        "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
        "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
        "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
        "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
        "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
        "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
        "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
        "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
        "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
        "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
    };
    // Position in the array is the offset from 160, so reordering or dropping a name shifts every
    // later value.
    for (size_t i = 0; i < std::size(kLatin1); ++i) t->emplace(kLatin1[i], 160 + i);
    // Same scheme from 913; the empty slot at index 17 holds a code point with no name here,
    // keeping later indexes in step: "Sigma" at index 18 gets 913 + 18 = 931.
    static constexpr std::string_view kGreekUpper[] = {
        "Alpha", "Beta",   "Gamma",   "Delta", "Epsilon", "Zeta",    "Eta",   "Theta", "Iota",
        "Kappa", "Lambda", "Mu",      "Nu",    "Xi",      "Omicron", "Pi",    "Rho",   "",
        "Sigma", "Tau",    "Upsilon", "Phi",   "Chi",     "Psi",     "Omega",
    };
    for (size_t i = 0; i < std::size(kGreekUpper); ++i) {
      if (kGreekUpper[i].empty()) continue;
      t->emplace(kGreekUpper[i], 913 + i);
    }
    // Mirrors the upper-case list from 945, with the same empty slot so "sigma" lands on 945 + 18
    // = 963.
    static constexpr std::string_view kGreekLower[] = {
        "alpha", "beta",   "gamma",   "delta", "epsilon", "zeta",    "eta",   "theta", "iota",
        "kappa", "lambda", "mu",      "nu",    "xi",      "omicron", "pi",    "rho",   "",
        "sigma", "tau",    "upsilon", "phi",   "chi",     "psi",     "omega",
    };
    for (size_t i = 0; i < std::size(kGreekLower); ++i) {
      if (kGreekLower[i].empty()) continue;
      t->emplace(kGreekLower[i], 945 + i);
    }
    return t;
  }();
  return *table;
}

// Simple case mapping for the scripts a blog is likely to hold: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t ToUpperRune(char32_t r) {
  // ASCII letters shift by 32: 'a' (97) becomes 'A' (65).
  if (r >= 'a' && r <= 'z') return r - 32;
  if (r < 0x80) return r;
  if ((r >= 0xE0 && r <= 0xFE && r != 0xF7)) return r - 32;
  if (r == 0xFF) return 0x178;
  // In this block most pairs put the upper form on the even code and the lower on the odd, so
  // 0x101 maps to 0x100. Inside 0x139–0x148 and 0x179–0x17E the pairing is reversed, so 0x13A maps
  // to 0x139. The four listed codes have no partner here and pass through.
  if (r >= 0x100 && r <= 0x17F) {
    if (r == 0x131 || r == 0x138 || r == 0x149 || r == 0x17F) return r;
    bool odd_lower = (r >= 0x139 && r <= 0x148) || (r >= 0x179 && r <= 0x17E);
    if (odd_lower) return (r % 2 == 0) ? r - 1 : r;
    return (r % 2 == 1) ? r - 1 : r;
  }
  if (r >= 0x3B1 && r <= 0x3C9 && r != 0x3C2) return r - 32;
  // The final form of sigma shares the upper form of ordinary sigma.
  if (r == 0x3C2) return 0x3A3;
  if (r >= 0x430 && r <= 0x44F) return r - 32;
  // This Cyrillic range sits 80 above its upper forms, not 32, so 0x450 maps to 0x400.
  if (r >= 0x450 && r <= 0x45F) return r - 80;
  return r;
}

// Inverse of ToUpperRune over the same ranges; 0x130 is also left unchanged here, so it has no
// lower form in this mapping.
char32_t ToLowerRune(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r + 32;
  if (r < 0x80) return r;
  if (r >= 0xC0 && r <= 0xDE && r != 0xD7) return r + 32;
  if (r == 0x178) return 0xFF;
  if (r >= 0x100 && r <= 0x17F) {
    if (r == 0x130 || r == 0x131 || r == 0x138 || r == 0x149 || r == 0x17F) return r;
    bool odd_upper = (r >= 0x139 && r <= 0x148) || (r >= 0x179 && r <= 0x17E);
    // Reversed pairing as in ToUpperRune: 0x139 is odd and maps to 0x13A, while 0x13A is already
    // lower and is kept.
    if (odd_upper) return (r % 2 == 1) ? r + 1 : r;
    return (r % 2 == 0) ? r + 1 : r;
  }
  if (r >= 0x391 && r <= 0x3A9 && r != 0x3A2) return r + 32;
  if (r >= 0x410 && r <= 0x42F) return r + 32;
  if (r >= 0x400 && r <= 0x40F) return r + 80;
  return r;
}

// Applies fn to each rune and re-encodes the result; ASCII bytes take a fast path that needs no
// decoding. The reserve is only a size hint.
std::string MapRunes(std::string_view s, char32_t (*fn)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(fn(c));
      ++i;
      continue;
    }
    size_t len;
    char32_t r = DecodeRune(s.substr(i), &len);
    // Only a one-byte decode error is treated as a stray byte; it is copied unchanged and fn is
    // not applied.
    if (r == kRuneError && len == 1) {
      out += s[i];  // an invalid byte stays as it is
    } else {
      AppendRune(out, fn(r));
    }
    i += len;
  }
  return out;
}

// Returns the value of one hex digit in either case, or -1 so callers can reject the sequence.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces non-overlapping matches from left to right; an empty pattern returns the input
// unchanged rather than looping forever.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(s, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(s, start);
  return out;
}

}  // namespace

// Strings pass through, null becomes empty, and numbers, booleans and times use their display
// form; any other kind throws.
std::string TextArg(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::String:
      return v.AsString();
    case Value::Kind::Null:
      return "";
    case Value::Kind::Int:
    case Value::Kind::Float:
    case Value::Kind::Bool:
    case Value::Kind::Time:
      return ToDisplayString(v);
    default:
      Fail("wrong type for value; expected string; got " + TypeName(v));
  }
}

// Accepts ints, whole floats under about 9.2e18 in magnitude, and strings holding only an integer
// after trimming. For example " 42 " gives 42, while "4x" or 2.5 throws.
int64_t IntArg(const Value& v) {
  if (v.IsInt()) return v.AsInt();
  if (v.IsFloat()) {
    double d = v.AsFloat();
    if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  } else if (v.IsString()) {
    std::string_view s = Trim(v.AsString());
    int64_t n = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), n);
    // res.ptr must reach the end, so trailing junk such as "12abc" is rejected, not read as 12.
    if (!s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size()) return n;
  }
  // Strings and floats get their quoted display text added to the message so the bad value can be
  // seen.
  Fail("wrong type for value; expected int; got " + TypeName(v) +
       (v.IsString() || v.IsFloat() ? " " + GoQuote(ToDisplayString(v)) : ""));
}

Time StampToTime(int64_t stamp) {
  if (stamp == 0) return Time::Zero();
  if (stamp < 0) return Time::FromUnix(stamp);
  constexpr uint64_t kNanosFloor = 1'000'000'000'000'000'000ULL;
  uint64_t v = static_cast<uint64_t>(stamp);
  while (v < kNanosFloor) v *= 10;  // below 10^19, so it cannot overflow
  return Time::FromUnix(static_cast<int64_t>(v / 1'000'000'000),
                        static_cast<int32_t>(v % 1'000'000'000));
}

// Removes HTML comments and tags and keeps all other text. A '<' not followed by a letter, '/',
// '!' or '?' is kept literally, as in "a < b".
Value FuncText(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '<') {
      out += s[i++];
      continue;
    }
    if (s.compare(i, 4, "<!--") == 0) {
      size_t end = s.find("-->", i + 4);
      // An unterminated comment swallows the rest of the input.
      i = end == std::string::npos ? s.size() : end + 3;
      continue;
    }
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (!IsAsciiLetter(next) && next != '/' && next != '!' && next != '?') {
      out += s[i++];
      continue;
    }
    // A tag: skip to its '>', stepping over quoted attribute values.
    size_t j = i + 1;
    char quote = 0;
    for (; j < s.size(); ++j) {
      char c = s[j];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    // Only the '<' is emitted; scanning resumes at the next character, so the rest of the would-be
    // tag is kept as text.
    if (j >= s.size()) {  // never closed: not a tag after all
      out += s[i++];
      continue;
    }
    i = j + 1;
  }
  return Value(std::move(out));
}

// Escapes the five HTML-special characters byte by byte; multi-byte UTF-8 sequences pass through
// untouched.
Value FuncHtmlEncode(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#039;";
        break;
      default:
        out += c;
    }
  }
  return Value(std::move(out));
}

// Decodes numeric references and the named ones in Entities(). Each must end in ';' within 40
// bytes of the '&'; anything unrecognised is copied as written.
Value FuncHtmlDecode(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t semi;
    if (s[i] != '&' || (semi = s.find(';', i + 1)) == std::string::npos || semi - i > 40) {
      out += s[i++];
      continue;
    }
    std::string_view ref(s.data() + i + 1, semi - i - 1);
    bool decoded = false;
    if (ref.size() >= 2 && ref[0] == '#') {
      bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      uint64_t code = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) {
          ok = false;
          break;
        }
        // Clamping at 0x110000 keeps long digit strings from overflowing while still landing above
        // kMaxRune.
        code = std::min<uint64_t>(code * (hex ? 16 : 10) + static_cast<uint64_t>(d), 0x110000);
      }
      if (ok) {
        // Zero, out-of-range and surrogate codes still consume the reference but produce
        // kRuneError.
        if (code == 0 || code > kMaxRune || (code >= 0xD800 && code <= 0xDFFF)) code = kRuneError;
        AppendRune(out, static_cast<char32_t>(code));
        decoded = true;
      }
    } else {
      const auto& entities = Entities();
      if (auto it = entities.find(ref); it != entities.end()) {
        AppendRune(out, it->second);
        decoded = true;
      }
    }
    if (decoded) {
      i = semi + 1;
    } else {
      out += s[i++];
    }
  }
  return Value(std::move(out));
}

Value FuncUrlEncode(std::span<const Value> args) {
  return Value(QueryEscape(TextArg(args[0])));
}

// '+' becomes a space and %XX becomes one byte. The bytes produced are not checked to form valid
// UTF-8.
Value FuncUrlDecode(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() + 0 && (hi = HexDigit(s[i + 1])) >= 0 &&
               (lo = HexDigit(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];  // a '%' not followed by two hex digits stays as it is
    }
  }
  return Value(std::move(out));
}

// Without a second argument the current time is formatted; otherwise the number goes through
// StampToTime.
Value FuncDate(std::span<const Value> args) {
  std::string format = TextArg(args[0]);
  Time t = args.size() > 1 ? StampToTime(IntArg(args[1])) : Time::Now();
  return Value(t.Format(format));
}

// PHP-style positions: a negative start counts from the end; a negative
// length leaves that many characters off the end.
Value FuncSubstr(std::span<const Value> args) {
  // Counts in runes. For example, with "hello", start -3 becomes 2 and length -1 puts end at 4,
  // giving "ll". A start past the end gives an empty string.
  std::string s = TextArg(args[0]);
  int64_t n = static_cast<int64_t>(RuneCount(s));
  int64_t start = IntArg(args[1]);
  if (start < 0) start = std::max<int64_t>(0, n + start);
  if (start >= n) return Value("");
  int64_t end = n;
  if (args.size() > 2) {
    int64_t length = IntArg(args[2]);
    end = length < 0 ? n + length : (length > n - start ? n : start + length);
  }
  if (end <= start) return Value("");
  size_t from = RuneOffset(s, static_cast<size_t>(start));
  size_t to = from + RuneOffset(std::string_view(s).substr(from), static_cast<size_t>(end - start));
  return Value(s.substr(from, to - from));
}

// Truncates to n runes and adds the suffix, "..." by default, only when the text is longer. A
// negative limit acts as 0, leaving just the suffix.
Value FuncStrLimit(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  int64_t n = std::max<int64_t>(0, IntArg(args[1]));
  std::string suffix = args.size() > 2 ? TextArg(args[2]) : "...";
  if (static_cast<int64_t>(RuneCount(s)) <= n) return Value(std::move(s));
  return Value(s.substr(0, RuneOffset(s, static_cast<size_t>(n))) + suffix);
}

Value FuncReplace(std::span<const Value> args) {
  return Value(ReplaceAll(TextArg(args[0]), TextArg(args[1]), TextArg(args[2])));
}

// Compares the raw bytes and folds the result to -1, 0 or 1.
Value FuncCompare(std::span<const Value> args) {
  int c = TextArg(args[0]).compare(TextArg(args[1]));
  return Value(c < 0 ? -1 : c > 0 ? 1 : 0);
}

// Masks a centred run of runes, one mask copy per hidden rune. For example n = 10 and 40 percent
// hide 4 runes starting at 10/2 - 4/2 = 3, covering runes 3 to 6.
Value FuncHideStr(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  int64_t percent = std::clamp<int64_t>(IntArg(args[1]), 0, 100);
  std::string mask = TextArg(args[2]);
  size_t n = RuneCount(s);
  size_t hide = static_cast<size_t>(static_cast<int64_t>(n) * percent / 100);
  size_t start = n / 2 - hide / 2;
  size_t from = RuneOffset(s, start);
  size_t to = from + RuneOffset(std::string_view(s).substr(from), hide);
  std::string out = s.substr(0, from);
  for (size_t i = 0; i < hide; ++i) out += mask;
  out += s.substr(to);
  return Value(std::move(out));
}

// Wraps every occurrence of word in a coloured span; an empty word leaves the text unchanged,
// because ReplaceAll returns its input as is.
Value FuncHighlight(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  std::string word = TextArg(args[1]);
  std::string color = TextArg(args[2]);
  return Value(ReplaceAll(s, word, "<span style=\"color:" + color + ";\">" + word + "</span>"));
}

Value FuncToUpper(std::span<const Value> args) {
  return Value(MapRunes(TextArg(args[0]), ToUpperRune));
}

Value FuncToLower(std::span<const Value> args) {
  return Value(MapRunes(TextArg(args[0]), ToLowerRune));
}

// Each CRLF, lone CR or lone LF becomes one "<br>", and the line-break characters themselves are
// dropped.
Value FuncNl2Br(std::span<const Value> args) {
  std::string s = TextArg(args[0]);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "<br>";
    } else if (s[i] == '\n') {
      out += "<br>";
    } else {
      out += s[i];
    }
  }
  return Value(std::move(out));
}

}  // namespace vantry::view::internal
