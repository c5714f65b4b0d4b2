/*
 * Answers the album page. The request's `path` parameter goes to LocalService::SearchAlbum, and
 * its directory and file names become the text lists `dirs` and `files`. These are rendered in the
 * theme's album.html with code "album".
 */
#include "controller/album.h"

#include "service/localservice.h"

namespace vantry::controller {
namespace {

Value Texts(const std::vector<std::string>& texts) {
  List list;
  list.reserve(texts.size());
  for (const auto& t : texts) list.emplace_back(t);
  return Value(std::move(list));
}

}  // namespace

void Album::Index(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  service::AlbumListing listing = service::LocalService().SearchAlbum(request.GetString("path"));
  Map data;
  data.emplace("code", Value("album"));
  data.emplace("dirs", Texts(listing.dirs));
  data.emplace("files", Texts(listing.files));
  RenderByLayout(ConvertThemePath("album.html"), std::move(data));
}

}  // namespace vantry::controller
