/*
 * Serves the documentation site's pages, each as a Doc member. DocOperations turns every member
 * into a named handler that makes a fresh Doc per request and calls Init, the operation, then
 * Shut. Pages read the version, module and action from the request, check them against the
 * process-wide registry from GetModule(), and render a layout template with the version list and
 * module titles; an unknown name ends in ErrorPage instead. Dotest forwards a test call and
 * answers with JSON, GetSign answers a signature as plain text, and SDay reads hourly statistics
 * through a replaceable clock shared under a mutex.
 */
#include "api/doc.h"

#include <chrono>
#include <iostream>
#include <mutex>

#include "api/base/baseapi.h"
#include "api/base/func.h"
#include "api/base/requestsource.h"
#include "api/module.h"
#include "framework/client/client.h"
#include "framework/config/config.h"
#include "framework/session/session.h"
#include "framework/value/json.h"
#include "service/apistatisticsservice.h"
#include "utility/jsonhelper.h"
#include "utility/maphelper.h"

namespace vantry::api {

namespace {

// Upper bound in milliseconds, 10 s, for the call that Dotest forwards.
constexpr long kTestCallTimeoutMs = 10000;

// Function-local statics give the clock and its lock one instance each, built on first use, so
// ChartNow and SetChartClock share them across threads.
std::mutex& ClockMutex() {
  static std::mutex mu;
  return mu;
}
std::function<int64_t()>& ChartClock() {
  static std::function<int64_t()> clock;
  return clock;
}

// Reads the clock under the lock so SetChartClock cannot swap it mid-call; with no clock set it
// falls back to the current time in Unix seconds.
int64_t ChartNow() {
  std::lock_guard lock(ClockMutex());
  if (ChartClock()) return ChartClock()();
  return Time::Now().seconds;
}

// A missing parameter reads as empty text.
std::string Param(http::Request& request, std::string_view name) {
  return request.Get(name).value_or("");
}

// A present "v" wins even when it is empty; only its absence falls back to the configured
// api.defaultVersion.
std::string VersionOf(http::Request& request) {
  if (auto v = request.Get("v")) return *v;
  return config::String("api.defaultVersion");
}

// Versions come in the registry's order, which is not defined.
Value VersionsValue() {
  List out;
  for (auto& v : GetModule().GetVersions()) out.emplace_back(v);
  return Value(std::move(out));
}

// Module short name to title for one version, sorted by short name because GetModules returns a
// std::map.
Value ModulesValue(std::string_view version) {
  Map out;
  for (auto& [k, v] : GetModule().GetModules(version)) out.emplace(k, Value(v));
  return Value(std::move(out));
}

// The posted form fields (url-encoded or multipart), first value of each name.
base::ParamMap PostedFields(const http::Request& request) {
  return base::ReadAllParams(request, base::Sources::BodyOnly);
}

}  // namespace

// Holds the same lock as ChartNow, so a read never overlaps the replacement.
void SetChartClock(std::function<int64_t()> clock) {
  std::lock_guard lock(ClockMutex());
  ChartClock() = std::move(clock);
}

// Because ErrorPage ends the request, the pages that call it need no return after their existence
// check.
void Doc::ErrorPage(const Value& versions) {
  RenderByLayout("doc/error.html", Map{{"versions", versions}});
  Exit();
}

void Doc::Login() {
  Render("doc/login.html");
}

// Takes the password from the parsed form first, and from the body fields only when the form lacks
// it or holds an empty list; the first value is used.
void Doc::LoginHandle() {
  std::string password;
  const auto& form = request().Form();
  if (auto it = form.find("password"); it != form.end() && !it->second.empty())
    password = it->second.front();
  else if (auto f = request().BodyFields().find("password");
           f != request().BodyFields().end() && !f->second.empty())
    password = f->second.front();
  // An empty configured password fails the check before any comparison is made.
  const std::string expected = config::String("api.admin.password");
  if (expected.empty() || !base::ConstantTimeEquals(password, expected))
    response().Redirect("/apidoc/login");
  session::Session& session = session::Store::Instance().For(request(), &response());
  session.Regenerate();  // a new identifier at login: no session fixation
  session.Set("name", "admin");
  response().Redirect("/apidoc/index");
}

void Doc::Logout() {
  session::Store::Instance().For(request(), &response()).Remove("name");
  response().Redirect("/apidoc/login");
}

void Doc::Index() {
  const std::string v = VersionOf(request());
  Value versions = VersionsValue();
  if (!GetModule().ExistVersion(v)) ErrorPage(versions);
  RenderByLayout("doc/index.html", Map{{"versions", versions}, {"modules", ModulesValue(v)}});
}

void Doc::Module() {
  const std::string v = VersionOf(request());
  const std::string m = Param(request(), "m");
  Value versions = VersionsValue();
  auto& registry = GetModule();
  // ExistModule matches the joined key against the registered module titles, e.g. v "v1" and m
  // "blog" give "v1.blog".
  if (!registry.ExistModule(v, m)) ErrorPage(versions);
  auto configs = registry.GetActionConfigs(v, m);
  RenderByLayout("doc/module.html", Map{{"versions", versions},
                                        {"modules", ModulesValue(v)},
                                        {"mname", Value(registry.GetModuleName(v, m))},
                                        {"mcount", Value(static_cast<int64_t>(configs.size()))},
                                        {"acs", ApiConfigsValue(configs)}});
}

void Doc::ActionPage(std::string_view tpl, bool print_host) {
  const std::string v = VersionOf(request());
  const std::string m = Param(request(), "m");
  const std::string a = Param(request(), "a");
  Value versions = VersionsValue();
  auto& registry = GetModule();
  // Because ExistAction is checked first, GetAction below finds the key, so action is not null
  // where it is used.
  if (!registry.ExistAction(v, m, a)) ErrorPage(versions);
  auto action = registry.GetAction(v + "." + m + "." + a);
  // reqinfos and rspinfos come from the action's own reflection of its parameter and response
  // records.
  Map data{{"versions", versions},
           {"ac", base::ActionValue(action)},
           {"reqinfos", base::RequestParamsValue(action->GetRequestParam())},
           {"rspinfos", base::ResponseDataValue(action->GetResponseData())},
           {"modules", ModulesValue(v)},
           {"mname", Value(registry.GetModuleName(v, m))},
           {"protocol", Value(request().IsTLS() ? "https" : "http")}};
  if (print_host) std::cout << request().Host() << std::endl;
  RenderByLayout(tpl, std::move(data));
}

void Doc::Info() {
  ActionPage("doc/info.html", true);
}

void Doc::Test() {
  ActionPage("doc/test.html", false);
}

void Doc::Dotest() {
  base::ParamMap params = PostedFields(request());
  std::string apiurl;
  if (auto it = params.find("apiurl"); it != params.end()) apiurl = it->second;
  params.erase("apiurl");
  params.erase("verbs");
  const std::string joined = utility::MapHelper::MapStrJoin(params, "&");
  const std::string req_url = apiurl + (apiurl.find('?') != std::string::npos ? "&" : "?") + joined;

  response().SetHeader("Content-Type", "application/json");
  auto start = std::chrono::system_clock::now();
  client::Options options;
  options.timeout_ms = kTestCallTimeoutMs;
  std::vector<std::pair<std::string, std::string>> fields(params.begin(), params.end());
  // The fields are posted as a form to apiurl itself, not to req_url; a failed call answers the
  // fixed code "500" JSON instead of the body.
  client::Result result = client::PostForm(apiurl, fields, options);
  if (!result.ok) {
    response().Write(
        json::Encode(Value(Map{{"code", Value("500")}, {"msg", Value("请求出错！")}})));
    return;
  }
  std::cout << result.body << std::endl;
  // The elapsed time covers the forwarded call and the console print. It is converted from
  // nanoseconds to milliseconds, so 2,500,000 ns gives 2.5.
  auto elapsed = std::chrono::system_clock::now() - start;
  double execute_time =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
      1000000.0;
  // Both the raw body and its decoded form are returned, so the page keeps the raw text whatever
  // the decoding yields.
  Value decoded = utility::JsonHelper::Decode(result.body);
  response().Write(json::Encode(Value(Map{{"return", Value(result.body)},
                                          {"returnJson", decoded},
                                          {"time", Value(execute_time)},
                                          {"reqUrl", Value(req_url)}})));
}

void Doc::GetSign() {
  // Builds the action key from version, module and action, e.g. "v1", "blog" and "details" give
  // "v1.blog.details". An unregistered key skips the action's filtering, and all posted fields are
  // signed.
  const std::string key = Param(request(), "version") + "." + Param(request(), "module") + "." +
                          Param(request(), "action");
  base::ParamMap fields = PostedFields(request());
  if (auto registered = GetModule().Getapi(key)) {
    // The same steps as a call, on a copy of the shared action.
    std::unique_ptr<base::Iapi> action = registered->Clone();
    action->New();
    action->SetRequest(&request());
    action->Init();
    fields = action->CleanSignParam(action->GetParam(), fields);
  }
  // sign, token and appkey are never part of the signed fields, whichever path was taken above.
  fields.erase("sign");
  fields.erase("token");
  fields.erase("appkey");
  // The secret is looked up per appkey under api.appkey.<appkey>; an unknown appkey gives empty
  // text and the error answer, with no signature.
  const std::string secret = config::String("api.appkey." + Param(request(), "appkey"));
  response().SetHeader("Content-Type", "text/plain; charset=utf-8");
  if (secret.empty()) {
    response().Write("appkey错误");
    return;
  }
  response().Write(base::SignEncrypt(fields, secret));
}

void Doc::SDay() {
  const std::string v = VersionOf(request());
  const std::string m = Param(request(), "m");
  const std::string a = Param(request(), "a");
  const std::string app = config::String("app.name");
  service::ApiStatisticsService statistics;
  List hours, counts;
  const int64_t now = ChartNow();
  // Builds 24 hourly points, oldest first. With now at 15:30, i = 24 gives yesterday 15:30 (hour
  // 15) and i = 1 gives today 14:30 (hour 14). The date is taken per point, so hours before
  // midnight query the previous day.
  for (int i = 24; i >= 1; --i) {
    Time t = Time::FromUnix(now - static_cast<int64_t>(i) * 3600);
    const std::string date = t.Format("Y-m-d");
    const int64_t hour = t.Breakdown().hour;
    auto row = statistics.GetModelByDateTime(app, v, m, a, date, hour);
    hours.emplace_back(hour);
    // An hour with no statistics row counts as 0.
    counts.emplace_back(static_cast<int64_t>(row ? row->Count : 0));
  }
  auto& registry = GetModule();
  // No existence check comes before this lookup, so ac is an empty Value when the key is unknown.
  auto action = registry.GetAction(v + "." + m + "." + a);
  RenderByLayout("doc/sday.html", Map{{"versions", VersionsValue()},
                                      {"modules", ModulesValue(v)},
                                      {"mname", Value(registry.GetModuleName(v, m))},
                                      {"ac", action ? base::ActionValue(action) : Value()},
                                      {"title", Value(v + "." + m + "." + a + "-24小时统计图")},
                                      {"hours", Value(std::move(hours))},
                                      {"counts", Value(std::move(counts))}});
}

std::vector<http::NamedHandler> DocOperations() {
  using Operation = void (Doc::*)();
  // Each route name is paired with a Doc member. The lambda captures the member pointer by value,
  // and each call builds its own Doc, so no controller state is shared between requests.
  const std::pair<const char*, Operation> operations[] = {
      {"Login", &Doc::Login}, {"LoginHandle", &Doc::LoginHandle}, {"Logout", &Doc::Logout},
      {"Index", &Doc::Index}, {"Module", &Doc::Module},           {"Info", &Doc::Info},
      {"Test", &Doc::Test},   {"Dotest", &Doc::Dotest},           {"GetSign", &Doc::GetSign},
      {"SDay", &Doc::SDay},
  };
  std::vector<http::NamedHandler> out;
  for (const auto& [name, operation] : operations) {
    out.push_back({name, [operation](http::Request& request, http::Response& response) {
                     Doc doc;
                     doc.Init(request, response);
                     (doc.*operation)();
                     doc.Shut();
                   }});
  }
  return out;
}

}  // namespace vantry::api
