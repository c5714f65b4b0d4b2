// Writing the answer of an API call: the envelope content (ResponeData), the
// renderer interface (IRespone) and the per-request writer (Respone) that
// always renders through a new JsonRespone.
//
// One Respone per request; not shared between threads.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "framework/http/response.h"
#include "framework/value/value.h"

namespace vantry::api {

// The envelope's content: code, message and data (null for none).
struct ResponeData {
  int code = 0;
  std::string message;
  vantry::Value data;
};

// A renderer of answers.
class IRespone {
 public:
  virtual ~IRespone() = default;
  virtual void Render(http::Response& response, const ResponeData& data) = 0;
};

class Respone {
 public:
  // REQUIRES: `response` outlives the Respone.
  explicit Respone(http::Response& response);

  // Sets the renderer to a new JsonRespone (also done by the constructor).
  void New();
  // Renders one envelope.
  void render(int code, std::string message, vantry::Value data);
  // Renders the error's text as message with no data.
  void renderException(int code, const std::exception& error);

 private:
  http::Response& response_;
  std::unique_ptr<IRespone> irespone;
};

}  // namespace vantry::api
