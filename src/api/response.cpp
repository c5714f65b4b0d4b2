/*
 * Writes API answers. The constructor installs a JsonRespone, and render packs code, message and
 * data into one ResponeData that the renderer writes to the stored response.
 */
#include "api/response.h"

#include <utility>

#include "api/jsonrespone.h"

namespace vantry::api {

Respone::Respone(http::Response& response) : response_(response) {
  New();
}

void Respone::New() {
  irespone = std::make_unique<JsonRespone>();
}

void Respone::render(int code, std::string message, Value data) {
  irespone->Render(response_, ResponeData{code, std::move(message), std::move(data)});
}

void Respone::renderException(int code, const std::exception& error) {
  render(code, error.what(), Value());
}

}  // namespace vantry::api
