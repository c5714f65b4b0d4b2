/*
 * Small string helpers for request handling: path normalization for routing, splitting a path into
 * segments that are views into the caller's string (so that string must outlive them), and an
 * ASCII case-insensitive compare.
 */
#include "framework/http/path_util.h"

#include <cctype>

namespace vantry::http::detail {

std::string NormalizePath(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path == "/") return "/";
  if (path.front() != '/') return "/" + std::string(path);
  return std::string(path);
}

std::vector<std::string_view> SplitSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return segments;
  while (true) {
    size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    // A trailing slash yields an empty last segment: "/a/" gives {"a", ""}.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace vantry::http::detail
