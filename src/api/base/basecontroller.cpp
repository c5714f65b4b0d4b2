/*
 * Implements the view. Init must run first, because every other method reaches the request and
 * response through the pointers it stores. Assign and Assigns collect variables; Display merges
 * them with the built-in page variables, renders the template and writes the result.
 */
#include "api/base/basecontroller.h"

#include "framework/config/config.h"
#include "framework/log/log.h"
#include "framework/view/view.h"
#include "utility/pagevars.h"

namespace vantry::api::base {

void BaseController::Init(http::Request& request, http::Response& response) {
  request_ = &request;
  response_ = &response;
}

void BaseController::Exit() {
  response_->Exit();
}

void BaseController::Assign(std::string_view key, Value value) {
  view_.insert_or_assign(std::string(key), std::move(value));
}

void BaseController::Assigns(const Map& values) {
  for (const auto& [k, v] : values) view_.insert_or_assign(k, v);
}

void BaseController::Display(std::string_view name) {
  // A copy, so the built-ins win over assigned variables of the same name for this render only,
  // and the view itself stays unchanged.
  Map vars = view_;
  // The built-in variables are added last, under their own names.
  for (auto& [k, v] : utility::ResponseVariables(*request_)) vars.insert_or_assign(k, std::move(v));
  view::RenderResult result = view::Engine::Instance().RenderFile(name, Value(std::move(vars)));
  // A Content-Type set earlier by the handler is kept.
  if (response_->Header("Content-Type").empty())
    response_->SetHeader("Content-Type", "text/html; charset=utf-8");
  if (result.ok) {
    response_->Write(result.output);
    return;
  }
  // The reason goes to the log; the page stays empty unless in debug mode.
  log::Error(result.error);
  if (config::Bool("setting.debug")) response_->Write(result.error);
}

void BaseController::Render(std::string_view tpl, Map data) {
  Assigns(data);
  Display(tpl);
}

void BaseController::RenderByLayout(std::string_view tpl, Map data) {
  std::string version = config::String("api.defaultVersion");
  // A query parameter "v" overrides the configured default version.
  if (auto v = request_->Get("v")) version = *v;
  data.insert_or_assign("nowv", Value(version));
  data.insert_or_assign("mainTpl", Value(std::string(tpl)));
  data.insert_or_assign("request", utility::RequestValue(*request_));
  // These keys, set after the caller's data, replace any of the caller's entries with the same
  // names.
  Assigns(data);
  Display("layout/main.html");
}

}  // namespace vantry::api::base
