// The API documentation site under /apidoc/: login, the index of versions and
// modules, a module's actions, an action's parameters and example answer, the
// online tester with its signature tool, and a 24-hour call chart.
//
// A fresh Doc serves each request (Init, the page operation, Shut).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "api/base/basecontroller.h"
#include "framework/http/server.h"

namespace vantry::api {

class Doc : public base::BaseController {
 public:
  void Login();
  void LoginHandle();
  void Logout();
  void Index();
  void Module();
  void Info();
  void Test();
  void Dotest();
  void GetSign();
  void SDay();

 private:
  // The action page of Info and Test, rendered with `tpl`.
  void ActionPage(std::string_view tpl, bool print_host);
  // Renders doc/error.html with `versions` and ends the request.
  [[noreturn]] void ErrorPage(const Value& versions);
};

// Every page operation, each making a fresh Doc for its request.
std::vector<http::NamedHandler> DocOperations();

// The clock of the call chart, in Unix seconds (tests replace it; empty: now).
void SetChartClock(std::function<int64_t()> clock);

}  // namespace vantry::api
