// Readers of request bodies into named text values: multipart forms, JSON
// objects and flat XML documents. Private to framework/http.
//
// Each reader fills `out` and returns an empty text, or returns why the body
// could not be read (then `out` may hold the fields read before the fault).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "framework/http/request.h"

namespace vantry::http::detail {

// "text/html; charset=utf-8; boundary=\"x\"" → value "text/html" (lower case)
// and parameters by lower-case name, quotes removed.
struct HeaderValue {
  std::string value;
  std::map<std::string, std::string, std::less<>> params;
};
HeaderValue ParseHeaderValue(std::string_view text);

// multipart/form-data: every part without a file name becomes a field.
std::string ParseMultipartForm(std::string_view body, std::string_view boundary, Params& out);

// A JSON object: strings as they are, numbers and booleans as their JSON text,
// null as "", arrays and objects as compact JSON text.
std::string ParseJsonObject(std::string_view body, Params& out);

// <root><name>value</name>…</root>: each child element of the root becomes a
// field holding its text (entities and CDATA resolved); a child with elements
// inside holds its inner markup.
std::string ParseXmlObject(std::string_view body, Params& out);

}  // namespace vantry::http::detail
