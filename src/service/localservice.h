// Local Markdown content: front matter, summary split and album listing.
// Stateless; reads the configuration and the file system.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/content.h"

namespace vantry::service {

struct AlbumListing {
  std::vector<std::string> dirs;   // "Root" first, then relative directory paths
  std::vector<std::string> files;  // relative image paths
};

class LocalService {
 public:
  models::ContentHeader HandleHeader(std::string_view content) const;
  models::ContentBody HandleBody(std::string_view content) const;
  // Markdown rendered with heading anchors (empty text → empty result).
  std::string Md2Html(std::string_view markdown) const;
  AlbumListing SearchAlbum(std::string_view path) const;
};

}  // namespace vantry::service
