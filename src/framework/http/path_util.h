// Request path helpers shared by the request parser, the router and the static
// file lookup. Private to framework/http.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantry::http::detail {

// The routing form of a decoded path: empty → "/", a missing leading "/" added,
// trailing "/" removed ("/post/" → "/post"; "/" stays "/").
std::string NormalizePath(std::string_view path);

// "/a/b/c" → {"a", "b", "c"}; "/" → {}. Empty segments ("/a//b") are kept.
std::vector<std::string_view> SplitSegments(std::string_view path);

// ASCII case-insensitive comparison.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vantry::http::detail
