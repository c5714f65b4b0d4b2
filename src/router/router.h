// The URL map: which handler answers which path, the documentation-site guard,
// the favicon rewrite. Bound once during preparation; `setting.webhookPath` is
// read here, once.
#pragma once

#include "framework/http/server.h"

namespace vantry::router {

// Binds every route, hook and rewrite and builds the API action registry.
// Ends the process with a fatal log line naming the pattern when a binding fails.
void Bind(http::Router& router);

}  // namespace vantry::router
