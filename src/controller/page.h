// The local pages of the website: a Markdown file of setting.pagePath shown in
// the theme's page_details.html, its front matter giving the title.
//
// Make one Page per request. No request value can make it read a file outside
// setting.pagePath: names with a path separator, "..", or a NUL byte, and files
// whose real path (symbolic links followed) leaves the directory count as
// missing pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controller/basecontroller.h"

namespace vantry::controller {

class Page : public BaseController {
 public:
  void Detail(http::Request& request, http::Response& response);
};

// The text of the page `name` below `root` (root + "/" + name + ".md"); nullopt
// when there is no such page or the name could reach outside `root`. A file that
// exists but cannot be read gives the empty text.
std::optional<std::string> ReadLocalPage(std::string_view root, std::string_view name);

}  // namespace vantry::controller
