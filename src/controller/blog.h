// The website's Yuque pages: the home page, the post list by year, the list of
// repositories, the posts of one repository name, the keyword search and the
// page of one post.
//
// Make one Blog per request (it carries that request's state); every handler
// records the request, gathers its page variables and renders its theme page.
// Database failures show as empty lists; an unknown post redirects to "/".
#pragma once

#include <string_view>
#include <vector>

#include "controller/basecontroller.h"
#include "models/doc.h"

namespace vantry::controller {

class Blog : public BaseController {
 public:
  void Index(http::Request& request, http::Response& response);
  void Post(http::Request& request, http::Response& response);
  void Categories(http::Request& request, http::Response& response);
  void CategoriesSearch(http::Request& request, http::Response& response);
  void Search(http::Request& request, http::Response& response);
  void PostDetails(http::Request& request, http::Response& response);

  // The page variables of the public document named by the request value `slug`
  // (canShow, model, and with kind "post" prexModel and nextModel), with the
  // page's title and description taken from it. Without such a document the
  // request ends with a redirect to "/" (throws http::ExitRequest).
  // REQUIRES: SetRequest was called with this request.
  Map Details(http::Request& request, std::string_view kind);
};

// Documents grouped by the local year of their creation time: an ordered map of
// Int year → list of Doc records (in the given order), newest year first; the
// documents without a creation time come last, under the year 0.
Value YearMap(const std::vector<models::Doc>& docs);

}  // namespace vantry::controller
