/*
 * Render wraps code, data and message in one map for WriteJson and discards its result. WriteJson
 * encodes before touching the response, so an encoding exception returns its text with nothing
 * written; only success sets the headers, the status and the body.
 */
#include "api/jsonrespone.h"

#include "framework/value/json.h"

namespace vantry::api {

void JsonRespone::Render(http::Response& response, const ResponeData& data) {
  Map envelope;
  envelope.emplace("code", Value(data.code));
  envelope.emplace("data", data.data);
  envelope.emplace("message", Value(data.message));
  (void)WriteJson(response, Value(std::move(envelope)));
}

std::optional<std::string> JsonRespone::WriteJson(http::Response& response, const Value& value) {
  std::string text;
  try {
    text = json::Encode(value);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  response.SetHeader("Content-Type", "application/json; charset=UTF-8");
  response.SetStatus(200);
  response.Write(text);
  return std::nullopt;
}

}  // namespace vantry::api
