// Where an API action reads its request parameters from, and in which order.
//
// A request offers four sources: the form fields of the body (url-encoded or
// multipart), the body text (the members of a JSON or XML body, or, when the
// body has no form fields, the raw body read as url-encoded pairs), the query
// string and the named parts of the route. An action's verbs text chooses among
// them:
//
//   - "get" and "post" both present: every source;
//   - only "get": the query string, falling back to the body;
//   - only "post": the body's form fields, falling back to the body text;
//   - neither: nothing.
//
// A single read takes the first value of the first source that has the name.
// A merged read (filling a record, the signature) lays the sources over each
// other so that a later one replaces an earlier one of the same name.
//
// Pure functions over one request; safe for concurrent use on distinct requests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/http/request.h"

namespace vantry::api::base {

// Parameter name → text (one value per name).
using ParamMap = std::map<std::string, std::string>;

enum class Sources {
  All,         // form, body text, query, route (single read order)
  QueryFirst,  // query, form, body text
  BodyOnly,    // form, body text
  None,
};

// The sources an action's verbs text names (substring tests, case-sensitive).
Sources SourcesForVerbs(std::string_view verbs);

// The first value of `name` in the first of `sources` that has it.
std::optional<std::string> ReadParam(const http::Request& request, Sources sources,
                                     std::string_view name);

// Every parameter of `sources`, merged. For Sources::All the layers are, from
// the bottom: route parts, query string, form fields, body text.
ParamMap ReadAllParams(const http::Request& request, Sources sources);

}  // namespace vantry::api::base
