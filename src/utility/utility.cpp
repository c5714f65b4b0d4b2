/*
 * Implements the helpers declared in utility.h: a substring test on an ASCII-lower-cased path,
 * trimming of front-matter delimiter runs, and a UTF-8 decoder. CountRunes and FirstRunes only
 * step by the size that DecodeRune returns. That size is at least 1, so both loops end on any
 * bytes.
 */
#include "utility/utility.h"

#include <string>

namespace vantry::utility {

namespace {

bool IsDelimiterChar(char c) {
  return c == '-' || c == '+';
}

}  // namespace

bool IsImage(std::string_view path) {
  std::string lower(path);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view kind : {"png", "jpg", "jpeg", "gif"}) {
    if (lower.find(kind) != std::string::npos) return true;
  }
  return false;
}

std::string_view StripFrontMatterDelimiters(std::string_view text) {
  size_t run = 0;
  while (run < text.size() && IsDelimiterChar(text[run])) ++run;
  // The opening run counts only when it fills the whole text or is followed by '\n'. So "---\r\n"
  // is kept whole, because '\r' follows the run.
  if (run >= 3 && (run == text.size() || text[run] == '\n')) {
    text.remove_prefix(run == text.size() ? run : run + 1);
  }
  // The closing run is measured after one final '\n' is dropped, so "---\na\n---\n" becomes "a\n"
  // and the newline before the closing run stays. With no closing run, the text keeps its final
  // '\n'.
  std::string_view body = text;
  if (body.ends_with('\n')) body.remove_suffix(1);
  size_t tail = 0;
  while (tail < body.size() && IsDelimiterChar(body[body.size() - 1 - tail])) ++tail;
  if (tail >= 3) text = body.substr(0, body.size() - tail);
  return text;
}

Rune DecodeRune(std::string_view text, size_t at) {
  constexpr Rune kInvalid{0xFFFD, 1, false};
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  size_t size;
  char32_t value, min;
  if ((lead & 0xE0) == 0xC0) {
    size = 2, value = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, value = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  if (text.size() - at < size) return kInvalid;
  for (size_t k = 1; k < size; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return kInvalid;
    value = (value << 6) | (byte(k) & 0x3F);
  }
  // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 in 2 bytes. C0 80 gives 0, which is below the
  // two-byte minimum 0x80, so it is refused. A refused sequence takes one byte, so a truncated E4
  // B8 at the end counts as two characters.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kInvalid;
  return {value, size, true};
}

size_t CountRunes(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += DecodeRune(text, i).size) ++count;
  return count;
}

std::string_view FirstRunes(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) i += DecodeRune(text, i).size;
  return text.substr(0, i);
}

}  // namespace vantry::utility
