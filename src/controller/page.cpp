/*
 * Serves a local Markdown page. ReadLocalPage turns a request name into file text only after
 * screening the name and checking that the resolved file stays below the resolved page directory.
 * Page::Detail then splits that text into front matter and body, converts the body to HTML and
 * renders it. A missing or refused page still renders, with an empty title and body.
 */
#include "controller/page.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/config/config.h"
#include "models/doc.h"
#include "service/localservice.h"

namespace vantry::controller {
namespace fs = std::filesystem;
namespace {

// The explicit length of 3 puts the NUL byte into the searched set; a plain literal would end at
// it.
bool SafePageName(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string_view::npos;
}

// Whether `path` (resolved) lies below the directory `root` (resolved).
bool Inside(const fs::path& root, const fs::path& path) {
  // Compares path elements, not characters, so a sibling such as "/pages2" is not taken as inside
  // "/pages".
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *r != *p) return false;
  }
  // The file must have at least one element more than the root, so the root itself does not count
  // as inside.
  return p != path.end();
}

}  // namespace

std::optional<std::string> ReadLocalPage(std::string_view root, std::string_view name) {
  if (root.empty() || !SafePageName(name)) return std::nullopt;
  std::error_code ec;
  const fs::path file = fs::path(root) / (std::string(name) + ".md");
  if (!fs::exists(file, ec)) return std::nullopt;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path real_file = fs::canonical(file, ec);
  if (ec || !Inside(real_root, real_file)) return std::nullopt;

  // A directory or other non-regular entry named like a page passes every check above but reads as
  // empty text.
  if (!fs::is_regular_file(real_file, ec)) return std::string();
  std::ifstream in(real_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in.bad() ? std::string() : text.str();
}

void Page::Detail(http::Request& request, http::Response& response) {
  SetRequest(request, response);
  const std::string name = request.GetString("name");

  models::Doc doc;
  // An empty setting.pagePath makes ReadLocalPage refuse every name, so each page renders empty.
  if (auto text = ReadLocalPage(config::String("setting.pagePath"), name)) {
    service::LocalService local;
    models::ContentHeader header = local.HandleHeader(*text);
    models::ContentBody body = local.HandleBody(*text);
    doc.Title = header.Title;
    doc.BodyHtml = local.Md2Html(body.Content);
  }
  SetTitle(doc.Title);
  Map data;
  data.emplace("model", RecordValue(std::move(doc)));
  data.emplace("code", Value(name));
  RenderByLayout(ConvertThemePath("page_details.html"), std::move(data));
}

}  // namespace vantry::controller
