/*
 * Serves a page stored as a Markdown file. Handle reads the page directory from the setting
 * setting.pagePath and accepts the slug only when IsPlainPageName allows it. It then reads
 * "<directory>/<slug>.md" whole and lets LocalService split the header from the body and turn the
 * body into HTML. Page_Param and Page_Data describe the single slug parameter and the {title,
 * body_html} answer.
 */
#include "api/blog/page.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/config/config.h"
#include "service/localservice.h"

namespace vantry::api::blog {

namespace {

// Whether `name` can only name a file directly inside the page directory.
bool IsPlainPageName(std::string_view name) {
  // Rejects any slash, backslash, ".." or NUL, so "about" passes while "../x" and "a/b" do not; an
  // empty name also passes this test.
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened, or a failed read, gives an empty text rather than an error.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return in.bad() ? std::string() : text.str();
}

}  // namespace

const RecordType& Page_Param::Type() {
  static const RecordType type =
      RecordBuilder<Page_Param>("Page_Param")
          .Field("Slug", &Page_Param::Slug, R"(params:"slug" gvalid:"slug@required" des:"Page名")")
          .Build();
  return type;
}

const RecordType& Page_Data::Type() {
  static const RecordType type =
      RecordBuilder<Page_Data>("Page_Data")
          .Field("Title", &Page_Data::Title, R"(json:"title" des:"标题")")
          .Field("BodyHtml", &Page_Data::BodyHtml, R"(json:"body_html" des:"转换过后的正文 HTML")")
          .Build();
  return type;
}

void Page::New() {
  ApiDescription = "Page详情";
  Auth = false;
  Sign = false;
  Verbs = "get,post";
}

base::AnyRecord Page::GetParam() {
  base::AnyRecord param = base::AnyRecord::Make<Page_Param>();
  SetParam(param);
  return param;
}

std::vector<base::RequestParam> Page::GetRequestParam() const {
  return GetRequestReflectInfo(base::AnyRecord::Make<Page_Param>());
}

std::vector<base::ResponseData> Page::GetResponseData() const {
  return GetResponseReflectInfo("", base::AnyRecord::Make<Page_Data>());
}

base::Result Page::Handle(const base::AnyRecord& param, const base::User* user) {
  const Page_Param* p = param.As<Page_Param>();
  if (!p) return UnknowFail();
  std::string directory = config::String("setting.pagePath");
  // An empty setting would make the path "/<slug>.md", so that case answers NotFound instead.
  if (directory.empty() || !IsPlainPageName(p->Slug)) return NotFound();
  std::filesystem::path file = directory + "/" + p->Slug + ".md";
  std::error_code error;
  // Anything that is not an existing regular file, a directory included, is NotFound; the
  // error_code overload keeps a failed check from throwing.
  if (!std::filesystem::is_regular_file(file, error)) return NotFound();

  std::string content = ReadWhole(file);
  service::LocalService local;
  models::ContentHeader header = local.HandleHeader(content);
  models::ContentBody body = local.HandleBody(content);
  Page_Data data{header.Title, local.Md2Html(body.Content)};
  return Success("success", RecordValue(data));
}

std::string Page::ReturnJson() const {
  return R"({
  "code": 200,
  "data": {
    "body_html": "",
    "title": ""
  },
  "message": "success"
})";
}

}  // namespace vantry::api::blog
