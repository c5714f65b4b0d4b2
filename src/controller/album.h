// The photo album of the website: the sub-directories and image files of one
// directory below setting.albumPath, shown in the theme's album.html.
//
// Make one Album per request. The listing (and its guard against paths that
// leave the album root) is LocalService::SearchAlbum's.
#pragma once

#include "controller/basecontroller.h"

namespace vantry::controller {

class Album : public BaseController {
 public:
  void Index(http::Request& request, http::Response& response);
};

}  // namespace vantry::controller
