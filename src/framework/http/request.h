// One HTTP request as handlers see it: method, target, headers, body, the
// parsed parameter sources and the route variables.
//
// A Request is made by the server for each request (or by tests through
// Request::Make, without a socket) and belongs to that one request; it is not
// shared between threads.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantry::http {

// Multi-valued parameters: name → values in arrival order.
using Params = std::map<std::string, std::vector<std::string>, std::less<>>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RequestInit {
  std::string method = "GET";
  std::string target = "/";  // path and query as sent
  HeaderList headers;        // Host, Content-Type, Cookie, …
  std::string body;
  std::string remote_addr = "127.0.0.1:0";  // peer "ip:port"
  bool tls = false;
  std::string protocol = "HTTP/1.1";
};

class Request {
 public:
  // Parses the target (path, query), the cookies and the body (url-encoded or
  // multipart form, JSON or XML object) eagerly. Never throws: a part that
  // cannot be parsed is left empty and `malformed()` tells why.
  static Request Make(RequestInit init);

  const std::string& Method() const { return init_.method; }
  // Path and query exactly as the client sent them (not decoded).
  const std::string& RequestURI() const { return init_.target; }
  // The percent-decoded path after normalisation (empty → "/", trailing "/"
  // removed); what routing matches. Rewrites change it.
  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }
  // The query as sent, without "?".
  const std::string& RawQuery() const { return raw_query_; }
  // The Host header as sent (with port when given).
  std::string Host() const { return std::string(Header("Host")); }
  bool IsTLS() const { return init_.tls; }
  const std::string& Protocol() const { return init_.protocol; }
  const std::string& RemoteAddr() const { return init_.remote_addr; }
  // Case-insensitive header lookup; empty when absent.
  std::string_view Header(std::string_view name) const;
  const HeaderList& Headers() const { return init_.headers; }
  const std::string& Body() const { return init_.body; }

  // Parameter sources.
  const Params& Query() const { return query_; }
  const Params& Form() const { return form_; }               // url-encoded or multipart fields
  const Params& BodyFields() const { return body_fields_; }  // JSON/XML object members as text
  // The raw body read as url-encoded name=value pairs, whatever its type.
  const Params& RawBodyPairs() const { return raw_body_pairs_; }
  const Params& RouteVars() const { return route_vars_; }
  void SetRouteVar(std::string name, std::string value);
  const std::map<std::string, std::string, std::less<>>& Cookies() const { return cookies_; }

  // The first value of `name` from the first source that has it, in this order:
  // form fields, JSON/XML body fields, query string, route variables.
  std::optional<std::string> Get(std::string_view name) const;
  std::string GetString(std::string_view name, std::string_view def = "") const;
  // Get() read as an integer (a text that is not a number reads 0); `def` when absent.
  int64_t GetInt(std::string_view name, int64_t def) const;

  // Why parsing failed (bad percent-encoding in the path, …); empty when fine.
  // A request with a malformed path cannot be routed and is answered 400.
  const std::string& malformed() const { return malformed_; }
  // Why the body could not be read as its type says (broken JSON, multipart
  // without boundary, …); empty when fine. The fields read stay empty; whether
  // that is an error is the handler's decision.
  const std::string& BodyError() const { return body_error_; }

  // Per-request slots for components layered on top (the session, …).
  std::any& Slot(std::string_view key) { return slots_[std::string(key)]; }

 private:
  RequestInit init_;
  std::string path_ = "/";
  std::string raw_query_;
  Params query_, form_, body_fields_, raw_body_pairs_, route_vars_;
  std::map<std::string, std::string, std::less<>> cookies_;
  std::string malformed_;
  std::string body_error_;
  std::map<std::string, std::any, std::less<>> slots_;
};

// Percent-decoding of a query component ("+" is a blank) or of a path ("+" stays).
// nullopt when the text holds an invalid escape.
std::optional<std::string> QueryUnescape(std::string_view s);
std::optional<std::string> PathUnescape(std::string_view s);
// Percent-encoding as a query value (blank → "+", unreserved characters kept).
std::string QueryEscape(std::string_view s);
// Percent-encoding of one path segment.
std::string PathEscape(std::string_view s);
// Parses "a=1&b=2&a=3" into Params (invalid escapes keep the raw text).
Params ParseQuery(std::string_view query);
// Encodes Params: names ascending, values in order, all escaped, joined by "&".
std::string EncodeQuery(const Params& params);

}  // namespace vantry::http
