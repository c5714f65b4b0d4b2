// UTF-8 helpers of the template engine: decoding and encoding code points and
// telling printable ones, as the language's quoting and escaping functions need.
// Invalid bytes decode as U+FFFD of length 1. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantry::view::internal {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

// The code point at the start of `s` and its length in bytes (1 for an invalid
// byte, which decodes as kRuneError). REQUIRES: !s.empty().
char32_t DecodeRune(std::string_view s, size_t* len);
// Length in bytes of the sequence at the start of `s` (1 when invalid).
inline size_t Utf8SeqLen(std::string_view s) {
  size_t len = 1;
  if (!s.empty()) DecodeRune(s, &len);
  return len;
}
// Appends `r` encoded; surrogates and values beyond kMaxRune become U+FFFD.
void AppendRune(std::string& out, char32_t r);
// Number of code points (an invalid byte counts as one).
size_t RuneCount(std::string_view s);
// Byte offset of the code point with index `n` (s.size() when beyond the end).
size_t RuneOffset(std::string_view s, size_t n);
// Whether a code point is printable: letters, marks, numbers, punctuation,
// symbols and the ASCII blank; not controls, format characters, other spaces,
// surrogates, private use or non-characters.
bool IsPrint(char32_t r);

}  // namespace vantry::view::internal
