// YuQueService copies content from Yuque into the tables `book` and `doc`
// through Yuque's OpenAPI v2: the full load (author profile, every repository of
// `yuque.books` and every document of it), the load of one document (shared with
// the webhook receiver) and the localisation of the images a document references.
//
// Stateless: make one anywhere. Settings are read at the moment of use. No
// operation reports an error to its caller; failures are logged and end only the
// step that met them. Safe to call from several threads at once (no lock is
// taken: each database statement is atomic by itself, the cache is thread-safe,
// and image files are written to a temporary name and renamed into place).
//
// Settings: yuque.baseUrl (default "https://www.yuque.com/api/v2"),
// yuque.access_token, yuque.books, yuque.timeout (seconds, default 30),
// setting.name, setting.replaceImage, setting.publicPath, setting.tempPath.
#pragma once

#include <string>
#include <string_view>

#include "framework/client/client.h"
#include "models/doc.h"

namespace vantry::service {

// A client set up for the Yuque API: the base address, the headers Content-Type,
// User-Agent and X-Auth-Token, and the time-outs. Every request opens a fresh
// connection. A plain value, made anew for each request.
struct YuQueClient {
  std::string base_url;
  client::Options options;

  // GET base_url + path.
  client::Result Get(std::string_view path) const;
};

class YuQueService {
 public:
  // A fresh client from the current settings.
  YuQueClient getClient() const;

  // Empties both tables, then loads the author's profile, and each repository of
  // `yuque.books` with its documents, one after the other on the calling thread.
  void Load() const;
  // Loads the token owner's name, description and avatar into the cache.
  void LoadUser() const;
  // Loads and saves one repository record.
  void LoadBook(std::string_view bookNamespace) const;
  // Lists the repository's documents and loads each. Only the list of slugs is
  // kept while the documents load.
  void LoadDocs(std::string_view bookNamespace) const;
  // Loads one document, localises its images and saves it by the slug Yuque
  // returned.
  void LoadDoc(std::string_view bookNamespace, std::string_view slug) const;

  // Whether Yuque answers "not found" for the document: the webhook's proof that
  // a deletion really happened. False when Yuque cannot be asked or still has it.
  bool ConfirmDocGone(std::string_view bookNamespace, std::string_view slug) const;

  // With `setting.replaceImage`: downloads the images of the HTML and Markdown
  // bodies and points their links (also in BodyLake) at the local copies.
  models::Doc& HandleImage(models::Doc& model) const;
  // Downloads one image to `setting.tempPath`/<fname>.png and returns its site
  // path (the file path without `setting.publicPath`), or empty text when the
  // link is not http(s), the download fails, the answer is not a success or not
  // an image, or the file cannot be written; the remote link then stays.
  std::string DownloadImage(std::string_view url, std::string_view fname) const;
};

// Whether a namespace ("login/book") may be put into a Yuque address: two
// non-empty segments of [A-Za-z0-9_.-], neither "." nor "..".
bool IsSafeNamespace(std::string_view bookNamespace);
// Whether a slug (or a login, or a book slug) may be one segment of a Yuque
// address: non-empty, [A-Za-z0-9_.-] only, neither "." nor "..".
bool IsSafeSegment(std::string_view segment);
// The file name to use for an image: "/", "\" and NUL become "_", and ".." "__",
// so that the file stays inside the image directory.
std::string SafeImageName(std::string_view name);
// Whether a body starts like an image file: PNG, JPEG, GIF, WebP, BMP, ICO,
// TIFF, AVIF/HEIC or SVG.
bool LooksLikeImage(std::string_view body);

}  // namespace vantry::service
