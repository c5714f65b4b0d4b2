/*
 * Wraps libcurl's easy interface. Get and PostForm both end in Perform, which builds one handle
 * and one header list per call and sets protocol, redirect, TLS, time-out and size limits from
 * Options. Perform collects the body through OnBody into the Result and turns any libcurl failure
 * into an error text with an empty body. PostForm first builds the url-encoded body with
 * FormEncode. Global libcurl setup runs once per process, before the first handle or escape.
 */
#include "framework/client/client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace vantry::client {
namespace {

constexpr long kMaxRedirects = 10;

void GlobalInitOnce() {
  static std::once_flag once;
  // call_once makes concurrent first calls initialise libcurl exactly once.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header that would break the request apart (line breaks, a colon in the
// name) is refused rather than sent.
bool SafeHeader(const std::pair<std::string, std::string>& header) {
  const auto& [name, value] = header;
  if (name.empty() || name.find_first_of(":\r\n \t") != std::string::npos) return false;
  return value.find_first_of("\r\n") == std::string::npos;
}

struct Transfer {
  std::string* body;
  size_t max_bytes;
  bool too_large = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // Counts bytes after content decoding. Example: with max_body_bytes 100 and 90 bytes stored, a
  // 20-byte chunk gives 110 > 100, so nothing is appended and the transfer stops.
  if (transfer->body->size() + bytes > transfer->max_bytes) {
    // too_large lets Perform tell this stop apart from other write errors.
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  transfer->body->append(data, bytes);
  return bytes;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

Result Fail(std::string error) {
  Result result;
  result.error = std::move(error);
  return result;
}

// Runs one request on a fresh connection. `form_body` is sent as a POST body
// when given.
Result Perform(const std::string& url, const Options& options, const std::string* form_body) {
  GlobalInitOnce();
  Easy curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Fail("cannot create an HTTP request");

  HeaderList headers(nullptr, &curl_slist_free_all);
  auto add_header = [&headers](const std::string& line) {
    // curl_slist_append answers the list's first node (the existing head, or the new node for an
    // empty list), or nullptr on failure. In the failure case the old list stays owned and is
    // freed on return.
    curl_slist* head = curl_slist_append(headers.get(), line.c_str());
    if (head == nullptr) return false;
    (void)headers.release();  // the same list, now one line longer
    headers.reset(head);
    return true;
  };
  for (const auto& header : options.headers) {
    if (!SafeHeader(header)) {
      return Fail("refused header \"" + header.first + "\": invalid characters");
    }
    // "Name;" sends an empty value; "Name:" would remove the header instead.
    if (!add_header(header.second.empty() ? header.first + ";"
                                          : header.first + ": " + header.second)) {
      return Fail("cannot build the request headers");
    }
  }
  // No "100-continue" round trip before larger bodies.
  if (form_body != nullptr && !add_header("Expect:")) {
    return Fail("cannot build the request headers");
  }

  Result result;
  Transfer transfer{&result.body, options.max_body_bytes};
  // Zero-filled so that an empty message can be detected after a failure; it must outlive
  // curl_easy_perform.
  char error_text[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  // Keeps libcurl from using signals for its time-outs, which calls from several threads at once
  // require.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Only the web: a link such as file:///etc/passwd or a redirect to it is refused.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A fresh connection for every request, closed afterwards.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can undo
  // An announced length above the limit fails early with CURLE_FILESIZE_EXCEEDED; OnBody catches
  // bodies that announce none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (form_body != nullptr) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy the text, so form_body must live until curl_easy_perform returns;
    // PostForm's local string does.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, form_body->c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // A failed transfer never returns a partly read body.
    result.body.clear();
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      result.error =
          "the answer is larger than " + std::to_string(options.max_body_bytes) + " bytes";
    } else {
      result.error = curl_easy_strerror(code);
      if (error_text[0] != '\0') result.error.append(": ").append(error_text);
    }
    return result;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  const char* content_type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    result.content_type = content_type;
  }
  // ok only means an answer arrived: a 404 or 500 is still ok, so callers must check status.
  result.ok = true;
  return result;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  GlobalInitOnce();
  std::string body;
  auto escape = [](const std::string& text) {
    // curl_easy_escape accepts a null handle and turns every byte other than letters, digits and
    // "-._~" into %XX. Example: {("q","a b"), ("n","1&2")} gives "q=a%20b&n=1%262".
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    // A failed escape adds an empty text rather than stopping the encoding.
    return escaped ? std::string(escaped.get()) : std::string();
  };
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body.push_back('&');
    body.append(escape(name)).push_back('=');
    body.append(escape(value));
  }
  return body;
}

}  // namespace

Result Get(const std::string& url, const Options& options) {
  return Perform(url, options, nullptr);
}

Result PostForm(const std::string& url,
                const std::vector<std::pair<std::string, std::string>>& fields,
                const Options& options) {
  const std::string body = FormEncode(fields);
  return Perform(url, options, &body);
}

}  // namespace vantry::client
