// The guard of the documentation site: runs before every request whose path is
// /apidoc or lies below it. The two login addresses pass; a visitor whose
// session holds a non-empty "name" passes; everyone else is redirected (302) to
// `api.loginUrl` and the page does not run.
#pragma once

#include "framework/http/request.h"
#include "framework/http/response.h"

namespace vantry::router {

void beforeAPiDoc(http::Request& request, http::Response& response);

}  // namespace vantry::router
