/*
 * Guards the documentation site: a path containing "login" anywhere passes, then a non-empty
 * session "name" passes, and any other request is redirected to the configured login address.
 */
#include "router/apidocguard.h"

#include "framework/config/config.h"
#include "framework/session/session.h"

namespace vantry::router {

void beforeAPiDoc(http::Request& request, http::Response& response) {
  if (request.Path().find("login") != std::string::npos) return;
  auto name = session::Store::Instance().For(request, &response).Get("name");
  if (name && !name->empty()) return;
  response.Redirect(config::String("api.loginUrl"));
}

}  // namespace vantry::router
