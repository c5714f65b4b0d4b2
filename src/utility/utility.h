// Small text helpers: the image test of the album, the delimiter lines of a
// front-matter block, and counting text in characters (Unicode code points, a
// byte that is not valid UTF-8 counting as one). Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantry::utility {

// True when the lower-cased path contains "png", "jpg", "jpeg" or "gif"
// anywhere (extension, file name or a directory name).
bool IsImage(std::string_view path);

// A front-matter text without its delimiter lines: a leading run of three or
// more '-'/'+' characters with its line end, and a trailing such run with its
// line end (if any), are dropped. Text without them is answered whole.
std::string_view StripFrontMatterDelimiters(std::string_view text);

// One character of UTF-8 text starting at byte `at` (REQUIRES: at < size).
// An invalid, overlong, surrogate or truncated sequence is one invalid byte.
struct Rune {
  char32_t value;  // U+FFFD when invalid
  size_t size;     // bytes taken, at least 1
  bool valid;
};
Rune DecodeRune(std::string_view text, size_t at);

// Number of characters in `text`.
size_t CountRunes(std::string_view text);

// The first `count` characters of `text` (all of it when shorter).
std::string_view FirstRunes(std::string_view text, size_t count);

}  // namespace vantry::utility
