/*
 * Decodes and encodes UTF-8 one code point at a time and tells which code points are printable.
 * DecodeRune is the base. RuneCount and RuneOffset walk text by the lengths it reports, and skip
 * it for ASCII bytes. AppendRune writes the reverse. A bad byte never stops a walk: it counts as
 * one code point of length 1.
 */
#include "framework/view/utf8.h"

namespace vantry::view::internal {

// The lead byte fixes how many continuation bytes follow and the smallest value that length may
// hold. For "é" (C3 A9), need is 1 and r starts at 0x03, then becomes 0x03<<6 | 0x29 = 0xE9, which
// is at least 0x80, so len is 2.
char32_t DecodeRune(std::string_view s, size_t* len) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(0);
  *len = 1;
  if (c < 0x80) return c;
  size_t need;
  char32_t r, min;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, r = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, r = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, r = c & 0x07, min = 0x10000;
  } else {
    return kRuneError;
  }
  // A sequence cut off by the end of s is an error of length 1, so a walk resumes at the next
  // byte.
  if (s.size() <= need) return kRuneError;
  for (size_t i = 1; i <= need; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kRuneError;
    r = (r << 6) | (byte(i) & 0x3F);
  }
  // The minimum rejects overlong forms; for example, E0 80 80 decodes to 0, which is below 0x800.
  if (r < min || r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) return kRuneError;
  *len = need + 1;
  return r;
}

void AppendRune(std::string& out, char32_t r) {
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    DecodeRune(s.substr(i), &len);
    i += len;
  }
  return n;
}

// Stops early at s.size() when s has fewer than n code points; for "éa" and n = 1 the result is 2,
// the byte after the two-byte "é".
size_t RuneOffset(std::string_view s, size_t n) {
  size_t i = 0;
  for (; i < s.size() && n > 0; --n) {
    size_t len = 1;
    if (static_cast<unsigned char>(s[i]) >= 0x80) DecodeRune(s.substr(i), &len);
    i += len;
  }
  return i;
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r < 0xA0) return false;  // C1 controls
  struct Range {
    char32_t lo, hi;
  };
  // Spaces other than U+0020, format characters, line and paragraph
  // separators, private use and the non-characters.
  static constexpr Range kNotPrint[] = {
      {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F}, {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000}, {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const auto& range : kNotPrint)
    if (r >= range.lo && r <= range.hi) return false;
  // Covers the last two code points of every plane, for example U+1FFFE and U+1FFFF.
  if ((r & 0xFFFE) == 0xFFFE) return false;  // U+nFFFE, U+nFFFF
  return r <= kMaxRune;
}

}  // namespace vantry::view::internal
