// The request parsers: the target (path normalisation, query string), the
// cookies and the body (url-encoded or multipart form, JSON or XML object).
//
// An input reads like the request as it arrives: "METHOD TARGET" on the first
// line, "Name: value" header lines, a blank line and the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/http/body_parsers.h"
#include "framework/http/content_type.h"
#include "framework/http/path_util.h"
#include "framework/http/request.h"

namespace {

using namespace vantry::http;

std::string_view NextLine(std::string_view& rest) {
  size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

RequestInit ReadRequest(std::string_view text) {
  RequestInit init;
  std::string_view rest = text;
  std::string_view first = NextLine(rest);
  size_t blank = first.find(' ');
  init.method = std::string(first.substr(0, blank));
  if (blank != std::string_view::npos) {
    std::string_view target = first.substr(blank + 1);
    target = target.substr(0, target.find(' '));
    init.target = std::string(target);
  }
  while (!rest.empty()) {
    std::string_view line = NextLine(rest);
    if (line.empty()) break;
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    init.headers.emplace_back(std::string(name), std::string(value));
  }
  init.body = std::string(rest);
  return init;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Request request = Request::Make(ReadRequest(text));

  if (request.malformed().empty()) {
    const std::string& path = request.Path();
    if (path.empty() || path.front() != '/') abort();
    if (path.size() > 1 && path.back() == '/') abort();
    (void)detail::SplitSegments(path);
  }
  for (const char* name : {"id", "page", "title", "file", "sign"}) {
    (void)request.Get(name);
    (void)request.GetInt(name, -1);
  }
  (void)request.Cookies();

  // Escaping and parsing agree: every parameter set survives a round trip.
  for (const Params* params : {&request.Query(), &request.Form(), &request.BodyFields()}) {
    if (ParseQuery(EncodeQuery(*params)) != *params) abort();
  }
  for (const auto& [name, values] : request.Query()) {
    if (QueryUnescape(QueryEscape(name)) != name) abort();
    for (const std::string& v : values)
      if (PathUnescape(PathEscape(v)) != v) abort();
  }

  // The parts on their own, whatever the content type said.
  const std::string& body = request.Body();
  detail::HeaderValue type = detail::ParseHeaderValue(request.Header("Content-Type"));
  Params fields;
  auto boundary = type.params.find("boundary");
  (void)detail::ParseMultipartForm(body, boundary == type.params.end() ? "b" : boundary->second,
                                   fields);
  fields.clear();
  (void)detail::ParseJsonObject(body, fields);
  fields.clear();
  (void)detail::ParseXmlObject(body, fields);
  (void)detail::ParseHttpDate(request.Header("If-Modified-Since"));
  (void)detail::NormalizePath(request.RequestURI());
  (void)detail::ContentTypeByExtension(request.Path());
  (void)detail::SniffFileContentType(body);
  return 0;
}
