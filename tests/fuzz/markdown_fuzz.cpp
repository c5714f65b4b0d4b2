// The Markdown pipeline of a post: HTML with heading anchors, the table of
// contents read from it, the description (summary) cut from its text, and the
// summary split of a local page. The same input is also read as HTML, as a
// Yuque body that arrives without Markdown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/log/log.h"
#include "framework/markdown/markdown.h"
#include "models/doc.h"
#include "models/doc_html.h"
#include "models/toc.h"
#include "service/localservice.h"
#include "utility/utility.h"

namespace {

using namespace vantry;

size_t CountNodes(const models::TocList& list) {
  size_t n = 0;
  for (const auto& node : list) n += 1 + CountNodes(node->Childs);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::Logger::Instance().SetStdout(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)markdown::ToHtml(text);

  models::Doc doc;
  doc.BodyMarkdown = std::string(text);
  const std::string html = doc.Doc2Html();
  const models::TocList toc = models::Doc::Content2Toc(html);
  (void)CountNodes(toc);
  const std::string description = doc.Doc2Description();
  if (utility::CountRunes(description) > 303) abort();  // 300 characters and "..."

  // A body that arrives as HTML only.
  models::Doc html_doc;
  html_doc.BodyHtml = std::string(text);
  if (html_doc.Doc2Html() != text) abort();
  (void)CountNodes(html_doc.BodyHtml2Toc());
  (void)html_doc.Doc2Description();
  (void)models::StripTags(text);

  service::LocalService local;
  const models::ContentBody body = local.HandleBody(text);
  if (body.More && body.Summary.size() > body.Content.size()) abort();
  (void)local.Md2Html(body.Summary);
  return 0;
}
