/*
 * Edits the Response header list, which keeps insertion order and compares names without case.
 * Redirect and Exit end handling by throwing ExitRequest.
 */
#include "framework/http/response.h"

#include <algorithm>

#include "framework/http/path_util.h"

namespace vantry::http {

void Response::SetHeader(std::string_view name, std::string_view value) {
  // Every case variant is removed first, so the new value is the only one and moves to the end of
  // the list.
  RemoveHeader(name);
  headers_.emplace_back(name, value);
}

void Response::AddHeader(std::string_view name, std::string_view value) {
  headers_.emplace_back(name, value);
}

void Response::RemoveHeader(std::string_view name) {
  std::erase_if(headers_, [&](const auto& h) { return detail::EqualsIgnoreCase(h.first, name); });
}

std::string_view Response::Header(std::string_view name) const {
  for (const auto& [key, value] : headers_)
    if (detail::EqualsIgnoreCase(key, name)) return value;
  return {};
}

void Response::Redirect(std::string_view location, int status) {
  status_ = status;
  SetHeader("Location", location);
  throw ExitRequest{};
}

void Response::Exit() {
  throw ExitRequest{};
}

}  // namespace vantry::http
