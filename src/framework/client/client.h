// A small HTTP client (libcurl): GET with headers and form-encoded POST, a fresh
// connection per request (no keep-alive), certificate verification, no retry,
// the whole body read, connect and total time-outs. Safe to call from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantry::client {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Options {
  Headers headers;
  long connect_timeout_ms = 10000;
  long timeout_ms = 60000;     // whole transfer; 0 = none
  size_t max_body_bytes = 64 * 1024 * 1024;  // larger answers fail
};

struct Result {
  bool ok = false;        // a complete HTTP answer arrived (any status)
  std::string error;      // transport error text when !ok
  long status = 0;        // HTTP status
  std::string content_type;
  std::string body;
};

Result Get(const std::string& url, const Options& options = {});
// POST of url-encoded fields (Content-Type application/x-www-form-urlencoded).
Result PostForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                const Options& options = {});

}  // namespace vantry::client
