// The base of the documentation site's controller: a view (template variables
// plus a renderer) bound to one request. A fresh controller serves each request;
// nothing in it is shared.
#pragma once

#include <string>
#include <string_view>

#include "framework/http/request.h"
#include "framework/http/response.h"
#include "framework/value/value.h"

namespace vantry::api::base {

class BaseController {
 public:
  virtual ~BaseController() = default;

  // Binds the controller to the request.
  void Init(http::Request& request, http::Response& response);
  void Shut() {}
  // Ends the handling of the request at once; what was written is sent.
  [[noreturn]] void Exit();

  // Renders "layout/main.html" with `data` plus `nowv`, `mainTpl` (= tpl) and
  // `request`, and appends the result to the answer.
  void RenderByLayout(std::string_view tpl, Map data = {});
  // Adds `data` to the view's variables and renders `tpl` by itself.
  void Render(std::string_view tpl, Map data = {});
  void Assign(std::string_view key, Value value);
  void Assigns(const Map& values);
  // Renders the first named template ("index.tpl" when none) with the view's
  // variables and appends it to the answer.
  void Display(std::string_view name = "index.tpl");

 protected:
  http::Request& request() { return *request_; }
  http::Response& response() { return *response_; }

 private:
  http::Request* request_ = nullptr;
  http::Response* response_ = nullptr;
  Map view_;
};

}  // namespace vantry::api::base
