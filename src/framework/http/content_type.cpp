/*
 * Chooses content types for responses and files, and converts HTTP dates. A file name is looked up
 * by its last extension in a fixed table. A body without a known type is sniffed from its first
 * 512 bytes, first for control bytes that mark binary data, then for an opening HTML tag. Dates
 * are written in the IMF-fixdate form in UTC and read in any of the three forms HTTP allows.
 */
#include "framework/http/content_type.h"

#include <array>
#include <cctype>
#include <cstring>

#include "framework/http/path_util.h"

namespace vantry::http::detail {
namespace {

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Searched linearly, so the first match wins. Extensions are stored in lower case and compared
// with EqualsIgnoreCase, so "PNG" finds image/png.
constexpr ExtensionType kTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"xml", "text/xml; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"md", "text/markdown; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"eot", "application/vnd.ms-fontobject"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tar", "application/x-tar"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"m4a", "audio/mp4"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mov", "video/quicktime"},
    {"rss", "application/rss+xml; charset=utf-8"},
    {"atom", "application/atom+xml; charset=utf-8"},
    {"webmanifest", "application/manifest+json"},
    {"yaml", "text/yaml; charset=utf-8"},
    {"yml", "text/yaml; charset=utf-8"},
    {"toml", "text/plain; charset=utf-8"},
};

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";

// The openings that mark HTML, each followed by a blank or ">" in the body.
constexpr std::string_view kHtmlOpenings[] = {"<!DOCTYPE HTML",
                                              "<HTML",
                                              "<HEAD",
                                              "<SCRIPT",
                                              "<IFRAME",
                                              "<H1",
                                              "<DIV",
                                              "<FONT",
                                              "<TABLE",
                                              "<A",
                                              "<STYLE",
                                              "<TITLE",
                                              "<B",
                                              "<BODY",
                                              "<BR",
                                              "<P",
                                              "<!--"};

std::string_view SkipLeadingBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                        s.front() == '\r' || s.front() == '\f'))
    s.remove_prefix(1);
  return s;
}

bool LooksLikeHtml(std::string_view body) {
  // Only the first 512 bytes are examined, and blanks are skipped within them, so a body whose
  // first 512 bytes are all blanks is not HTML.
  body = SkipLeadingBlanks(body.substr(0, 512));
  for (std::string_view opening : kHtmlOpenings) {
    // An opening must be followed by a space or '>', so at least one byte must come after it. This
    // also keeps "<B" from matching "<BODY>", which matches its own entry instead.
    if (body.size() <= opening.size()) continue;
    if (!EqualsIgnoreCase(body.substr(0, opening.size()), opening)) continue;
    char next = body[opening.size()];
    if (next == ' ' || next == '>') return true;
  }
  return false;
}

bool LooksLikeText(std::string_view head) {
  // Any byte below 0x20 other than tab, line feed, carriage return, form feed and escape marks the
  // data as binary. High bytes and DEL pass, so UTF-8 text reads as text, and an empty head counts
  // as text.
  for (unsigned char c : head.substr(0, 512)) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) return false;
  }
  return true;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Only the last path segment is searched, so "a.d/file" has no extension. "x.tar.gz" gives
// application/gzip, and a trailing dot gives an empty extension that matches nothing.
std::string_view ContentTypeByExtension(std::string_view file_name) {
  size_t slash = file_name.find_last_of('/');
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  size_t dot = file_name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string_view extension = file_name.substr(dot + 1);
  for (const auto& entry : kTypes)
    if (EqualsIgnoreCase(entry.extension, extension)) return entry.type;
  return {};
}

std::string_view SniffContentType(std::string_view body) {
  return LooksLikeHtml(body) ? kHtml : kText;
}

std::string_view SniffFileContentType(std::string_view head) {
  // An empty head reads as text and so becomes plain text.
  if (!LooksLikeText(head)) return "application/octet-stream";
  return SniffContentType(head);
}

std::string FormatHttpDate(std::time_t t) {
  std::tm tm{};
  // The fields come from UTC, and the names from fixed tables rather than the locale. For example,
  // t = 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buffer;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  std::string s(text);
  static constexpr const char* kFormats[] = {
      "%a, %d %b %Y %H:%M:%S GMT",  // IMF-fixdate
      "%A, %d-%b-%y %H:%M:%S GMT",  // RFC 850
      "%a %b %e %H:%M:%S %Y",       // asctime
  };
  // The formats are tried in order, and the whole text must be consumed. timegm reads the fields
  // as UTC. For the two-digit year of RFC 850, strptime maps 69–99 to the 1900s and 00–68 to the
  // 2000s.
  for (const char* format : kFormats) {
    std::tm tm{};
    const char* end = strptime(s.c_str(), format, &tm);
    if (end && *end == '\0') return timegm(&tm);
  }
  return std::nullopt;
}

}  // namespace vantry::http::detail
