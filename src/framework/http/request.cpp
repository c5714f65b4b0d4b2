/*
 * Builds a Request from the raw parts a connection read. Make splits the target, then decodes and
 * normalizes the path, and parses the query, the cookies and a body chosen by Content-Type.
 * Problems are recorded in malformed_ and body_error_ instead of failing. The getters then read
 * the parsed maps, and Get searches form, body fields, query and route variables in that order.
 */
#include "framework/http/request.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "framework/http/body_parsers.h"
#include "framework/http/path_util.h"

namespace vantry::http {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The path and query of a request target; an absolute-form target
// ("http://host/p?q") is reduced to its path and query, a fragment dropped.
std::pair<std::string_view, std::string_view> SplitTarget(std::string_view target) {
  if (size_t scheme = target.find("://");
      scheme != std::string_view::npos && target.front() != '/' && scheme < 8) {
    size_t path_start = target.find_first_of("/?", scheme + 3);
    target = path_start == std::string_view::npos ? std::string_view() : target.substr(path_start);
  }
  // The fragment is cut before the query is split, so "/p?a=1#x" gives query "a=1".
  target = target.substr(0, target.find('#'));
  size_t question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

}  // namespace

Request Request::Make(RequestInit init) {
  Request r;
  r.init_ = std::move(init);

  auto [raw_path, raw_query] = SplitTarget(r.init_.target);
  r.raw_query_ = std::string(raw_query);
  // A bad escape or a NUL leaves path_ at its default and sets malformed_; the query and cookies
  // are still parsed.
  if (auto decoded = PathUnescape(raw_path); !decoded) {
    r.malformed_ = "invalid percent-encoding in the path";
  } else if (decoded->find('\0') != std::string::npos) {
    r.malformed_ = "NUL byte in the path";
  } else {
    r.path_ = detail::NormalizePath(*decoded);
  }
  r.query_ = ParseQuery(raw_query);

  for (const auto& [name, value] : r.init_.headers) {
    if (!detail::EqualsIgnoreCase(name, "Cookie")) continue;
    std::string_view rest = value;
    // Pairs without "=" or with an empty name are skipped, and blanks around names and values are
    // trimmed. One pair of surrounding quotes is removed, so "a=1; b=\"x y\"" gives a→1 and b→x y.
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view pair = TrimBlanks(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      size_t eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view cookie_name = TrimBlanks(pair.substr(0, eq));
      std::string_view cookie_value = TrimBlanks(pair.substr(eq + 1));
      if (cookie_value.size() >= 2 && cookie_value.front() == '"' && cookie_value.back() == '"')
        cookie_value = cookie_value.substr(1, cookie_value.size() - 2);
      if (!cookie_name.empty()) r.cookies_.emplace(cookie_name, cookie_value);
    }
  }

  const std::string& body = r.init_.body;
  if (!body.empty()) {
    detail::HeaderValue type = detail::ParseHeaderValue(r.Header("Content-Type"));
    std::string_view trimmed = TrimBlanks(body);
    // Without a telling type, a body that looks like JSON or XML is read as such.
    const bool untyped = type.value.empty() || type.value == "text/plain" ||
                         type.value == "application/octet-stream";
    if (type.value == "application/x-www-form-urlencoded") {
      r.form_ = ParseQuery(body);
    } else if (type.value == "multipart/form-data") {
      auto boundary = type.params.find("boundary");
      r.body_error_ = detail::ParseMultipartForm(
          body, boundary == type.params.end() ? std::string_view() : boundary->second, r.form_);
    } else if (type.value == "application/json" || EndsWith(type.value, "+json") ||
               (untyped && !trimmed.empty() && trimmed.front() == '{')) {
      r.body_error_ = detail::ParseJsonObject(body, r.body_fields_);
    } else if (EndsWith(type.value, "/xml") || EndsWith(type.value, "+xml") ||
               (untyped && !trimmed.empty() && trimmed.front() == '<')) {
      r.body_error_ = detail::ParseXmlObject(body, r.body_fields_);
    }
    // Every non-empty body is also read as a query string, whatever its type.
    r.raw_body_pairs_ = ParseQuery(body);
  }
  return r;
}

std::string_view Request::Header(std::string_view name) const {
  // This is a linear scan where the first match wins, so a repeated header yields only its first
  // value; an absent one gives an empty view.
  for (const auto& [key, value] : init_.headers)
    if (detail::EqualsIgnoreCase(key, name)) return value;
  return {};
}

void Request::SetRouteVar(std::string name, std::string value) {
  // Any earlier values for the name are dropped, so it holds exactly one.
  auto& values = route_vars_[std::move(name)];
  values.clear();
  values.push_back(std::move(value));
}

std::optional<std::string> Request::Get(std::string_view name) const {
  // A name found with an empty value list is passed over, and the search goes on to the next
  // source.
  for (const Params* source : {&form_, &body_fields_, &query_, &route_vars_}) {
    auto it = source->find(name);
    if (it != source->end() && !it->second.empty()) return it->second.front();
  }
  return std::nullopt;
}

std::string Request::GetString(std::string_view name, std::string_view def) const {
  if (auto value = Get(name)) return std::move(*value);
  return std::string(def);
}

int64_t Request::GetInt(std::string_view name, int64_t def) const {
  auto value = Get(name);
  if (!value) return def;
  std::string text(TrimBlanks(*value));
  // A blank value reads 0, not def; only an absent name yields def.
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  long long whole = std::strtoll(text.c_str(), &end, 10);
  // strtoll must consume the whole text without a range error: "12" gives 12, while "12x" or an
  // out-of-range number falls through.
  if (errno == 0 && end && *end == '\0') return whole;
  // "2.5" reads 2; anything else that is not a number reads 0.
  errno = 0;
  double real = std::strtod(text.c_str(), &end);
  // The 9.2e18 bound keeps the cast below the int64 limit. The cast truncates toward zero, so
  // "-2.5" reads -2 and "1e3" reads 1000.
  if (errno == 0 && end && *end == '\0' && std::isfinite(real) && std::fabs(real) < 9.2e18)
    return static_cast<int64_t>(real);
  return 0;
}

}  // namespace vantry::http
