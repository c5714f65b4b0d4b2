// Content types and HTTP dates. Private to framework/http.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vantry::http::detail {

// The content type of a file by its extension (case-insensitive); empty when
// the extension is unknown. Text types carry "; charset=utf-8".
std::string_view ContentTypeByExtension(std::string_view file_name);

// Content type of a body a handler wrote without naming one: HTML when it
// starts (after blanks) like an HTML document or fragment ("<!DOCTYPE html",
// "<html", "<head", "<body", "<p", "<!--", …), else plain text.
std::string_view SniffContentType(std::string_view body);

// Content type of a file whose extension is unknown: HTML or plain text as
// above when the start of the file reads as text, else
// "application/octet-stream".
std::string_view SniffFileContentType(std::string_view head);

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(std::time_t t);
// Reads the three date forms of HTTP (IMF-fixdate, RFC 850, asctime).
std::optional<std::time_t> ParseHttpDate(std::string_view text);

}  // namespace vantry::http::detail
