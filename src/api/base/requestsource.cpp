/*
 * Turns an action's verbs text into a Sources choice, then reads parameters from a request through
 * two fixed source orders. ReadParam walks ReadOrder and stops at the first hit, while
 * ReadAllParams walks MergeOrder and lets each later source overwrite names set by earlier ones.
 * BodyText decides, per request, which view of the body joins either order.
 */
#include "api/base/requestsource.h"

#include <array>

namespace vantry::api::base {

namespace {

// The body text: JSON/XML members, or the raw body read as url-encoded pairs
// when the body carries no form fields.
const http::Params* BodyText(const http::Request& request) {
  // Members of a JSON or XML body come first; when the body has form fields, nullptr keeps the raw
  // body from being read a second time as url-encoded pairs.
  if (!request.BodyFields().empty()) return &request.BodyFields();
  if (!request.Form().empty()) return nullptr;
  return &request.RawBodyPairs();
}

// Sources in single-read order (first wins); absent sources are nullptr.
std::array<const http::Params*, 4> ReadOrder(const http::Request& request, Sources sources) {
  switch (sources) {
    case Sources::All:
      return {&request.Form(), BodyText(request), &request.Query(), &request.RouteVars()};
    case Sources::QueryFirst:
      return {&request.Query(), &request.Form(), BodyText(request), nullptr};
    case Sources::BodyOnly:
      return {&request.Form(), BodyText(request), nullptr, nullptr};
    case Sources::None:
      break;
  }
  return {nullptr, nullptr, nullptr, nullptr};
}

// Sources in merge order (later replaces earlier).
std::array<const http::Params*, 4> MergeOrder(const http::Request& request, Sources sources) {
  switch (sources) {
    case Sources::All:
      // For All, a single read consults the form fields before the body text, but here the body
      // text is laid over the form fields, so for a name in both the two reads take different
      // sources.
      return {&request.RouteVars(), &request.Query(), &request.Form(), BodyText(request)};
    case Sources::QueryFirst:
      return {BodyText(request), &request.Form(), &request.Query(), nullptr};
    case Sources::BodyOnly:
      return {BodyText(request), &request.Form(), nullptr, nullptr};
    case Sources::None:
      break;
  }
  return {nullptr, nullptr, nullptr, nullptr};
}

}  // namespace

Sources SourcesForVerbs(std::string_view verbs) {
  // These are plain substring tests: "GET" matches neither verb, and a text such as "getpost"
  // counts as both.
  bool get = verbs.find("get") != std::string_view::npos;
  bool post = verbs.find("post") != std::string_view::npos;
  if (get && post) return Sources::All;
  if (get) return Sources::QueryFirst;
  if (post) return Sources::BodyOnly;
  return Sources::None;
}

std::optional<std::string> ReadParam(const http::Request& request, Sources sources,
                                     std::string_view name) {
  for (const http::Params* source : ReadOrder(request, sources)) {
    if (!source) continue;
    auto it = source->find(name);
    // A name listed with no values is passed over, so the search goes on to the next source.
    if (it != source->end() && !it->second.empty()) return it->second.front();
  }
  return std::nullopt;
}

ParamMap ReadAllParams(const http::Request& request, Sources sources) {
  ParamMap out;
  for (const http::Params* source : MergeOrder(request, sources)) {
    if (!source) continue;
    for (const auto& [name, values] : *source) {
      // Only the first value of each name is kept, and operator[] overwrites whatever an earlier
      // source stored under that name.
      if (!values.empty()) out[name] = values.front();
    }
  }
  return out;
}

}  // namespace vantry::api::base
