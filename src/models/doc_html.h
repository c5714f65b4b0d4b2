// Heading anchors shared by Doc::Doc2Html and LocalService::Md2Html: Markdown
// rendered to HTML, then every heading without attributes given an id equal to
// its plain text (<h2 id='Hello World'>Hello World</h2>).
#pragma once

#include <string>
#include <string_view>

namespace vantry::models {

// Markdown to HTML with an id anchor on every plain heading; "" gives "".
std::string MarkdownWithHeadingAnchors(std::string_view markdown);

// `html` with every match of <.*?> (a tag on one line) removed.
std::string StripTags(std::string_view html);

}  // namespace vantry::models
