// The variables that the response layer adds to every rendered page, beside the
// page's own data: `Config` (the configuration tree without its secrets), `Get`,
// `Post`, `Cookie` and `Session`, and the `request` object that the theme layer
// hands to templates.
//
// A request value sent once is a text (an empty `x=` is the empty text), one
// sent several times a list of texts. The session provider is installed once at
// start-up, before serving; everything else is a pure function of the request
// and the configuration and is safe for concurrent use.
#pragma once

#include <functional>

#include "framework/http/request.h"
#include "framework/value/value.h"

namespace vantry::utility {

// Answers the values of the visitor's session for a request.
using SessionProvider = std::function<Map(http::Request&)>;

// Installs the source of `Session`. Without one, `Session` is an empty map.
void SetSessionProvider(SessionProvider provider);

// `Config` (only when a configuration file is available), `Get`, `Post`,
// `Cookie` and `Session` of one request.
Map ResponseVariables(http::Request& request);

// The configuration tree without the `database` section, `yuque.access_token`,
// `api.admin.password` and the `api.appkey` table (names compared without
// regard to case). Null when no configuration file is available.
Value PublicConfig();

// name → text, or name → list of texts for a name sent several times.
Value ParamsValue(const http::Params& params);

// The request as templates see it: Host, Method, Path, RequestURI, IsTLS and the
// method `Get "name"` (a request value in the usual lookup order, empty when
// absent). REQUIRES: the request outlives every use of the value (one render).
Value RequestValue(const http::Request& request);

}  // namespace vantry::utility
