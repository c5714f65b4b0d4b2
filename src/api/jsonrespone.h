// The renderer that writes an API answer as the JSON envelope
// {"code":…,"data":…,"message":…}: members in that byte order, compact, "<", ">"
// and "&" as \u003c \u003e \u0026, U+2028/U+2029 escaped, invalid UTF-8 as
// \ufffd, other non-ASCII text unescaped; Content-Type
// "application/json; charset=UTF-8" and status 200, failures included.
// Stateless; one per request.
#pragma once

#include <optional>
#include <string>

#include "api/response.h"

namespace vantry::api {

class JsonRespone : public IRespone {
 public:
  // Writes the envelope; a value that cannot be written leaves the body empty.
  void Render(http::Response& response, const ResponeData& data) override;
  // Appends `value` as JSON to the answer and sets its Content-Type. Returns the
  // error text, with nothing written, when the value cannot be converted.
  std::optional<std::string> WriteJson(http::Response& response, const vantry::Value& value);
};

}  // namespace vantry::api
