// Markdown to HTML: CommonMark with tables, strikethrough, autolinks, fenced
// code, raw HTML passed through, explicit heading ids "{#id}" (repeats get -1,
// -2 …; headings without one get no attributes), definition lists, a backslash
// line break, smart punctuation (curly quotes, "--" en dash, "---" em dash,
// ellipsis, (c) (r) (tm), fractions) and XHTML-style empty elements (" />").
// Pure function; safe for concurrent use; linear in the size of the input.
#pragma once

#include <string>
#include <string_view>

namespace vantry::markdown {

std::string ToHtml(std::string_view markdown);

}  // namespace vantry::markdown
