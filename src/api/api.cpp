/*
 * Answers one JSON API request. The version, module and action parameters form a key that is
 * looked up in a registry, and the registered action is cloned so each request works on its own
 * copy. The copy is given the request and asked for its parameters, then checked in order:
 * validation, an optional token check and an optional signature check. The first failure is
 * answered with code 501 and ends the request; otherwise the action's Handle result goes out
 * through the Respone envelope and the elapsed time is logged. When an option is unset, the
 * constructor supplies a default registry, the system clock and the config-based secret lookup.
 */
#include "api/api.h"

#include <chrono>
#include <utility>

#include "api/base/func.h"
#include "api/base/paramfill.h"
#include "api/base/requestsource.h"
#include "api/exception/invalidapiexception.h"
#include "api/response.h"
#include "framework/config/config.h"
#include "framework/log/log.h"

namespace vantry::api {

namespace {

// The code of every answer the pipeline gives itself: unknown key, invalid parameters, token,
// timestamp, appkey or signature failure.
constexpr int kPipelineFailure = 501;
constexpr int64_t kMaxStampAgeSeconds = 600;

int64_t SystemNowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A missing parameter reads as "", so a request with none of the three yields the key "..".
std::string Param(const http::Request& request, std::string_view name) {
  return base::ReadParam(request, base::Sources::All, name).value_or("");
}

}  // namespace

Api::Api() : Api(Options{}) {}

Api::Api(Module& registry)
    : Api([&registry] {
        Options options;
        options.registry = &registry;
        return options;
      }()) {}

// Every unset option gets a default here, so Index calls all three without checking them.
Api::Api(Options options) : options_(std::move(options)) {
  if (!options_.registry) options_.registry = &GetModule();
  if (!options_.now_seconds) options_.now_seconds = SystemNowSeconds;
  if (!options_.secret) options_.secret = AppSecret;
}

void Api::Index(http::Request& request, http::Response& response) const {
  // Example: version=v1, module=blog, action=details gives "v1.blog.details".
  std::string key =
      Param(request, "version") + "." + Param(request, "module") + "." + Param(request, "action");
  Respone respone(response);
  auto fail = [&respone](std::string message) {
    respone.render(kPipelineFailure, std::move(message), Value());
  };

  std::shared_ptr<base::Iapi> registered = options_.registry->Getapi(key);
  if (!registered) {
    respone.renderException(kPipelineFailure, exception::InvalidApiException());
    return;
  }
  auto start = std::chrono::steady_clock::now();

  // The registered object is shared by every request; this call works on its own copy.
  std::unique_ptr<base::Iapi> action = registered->Clone();
  // The copy is prepared and bound to this request before its parameters are read.
  action->New();
  action->SetRequest(&request);
  action->Init();
  base::AnyRecord param = action->GetParam();

  if (std::optional<base::ValidationError> failures = action->ValidParam(param)) {
    base::PrintLine(base::JoinMessages(*failures));
    return fail(GetErrString(*failures));
  }

  if (action->GetAuth()) {
    if (!base::User().GetByToken(action->GetToken())) return fail("Token验证失败");
  }

  if (action->GetSign()) {
    base::ParamMap signed_params =
        action->CleanSignParam(param, base::ReadAllParams(request, base::Sources::All));
    std::string sign = Param(request, "sign");
    int64_t stamp = base::ParseIntParam(Param(request, "t"));
    int64_t now = options_.now_seconds();
    // now - stamp > 600, without overflow for any stamp.
    if (stamp < now - kMaxStampAgeSeconds) return fail("请求超时");
    // AppSecret returns "" for an empty appkey, one containing a dot, an absent key or a
    // non-scalar value, and each of these ends here.
    std::string secret = options_.secret(Param(request, "appkey"));
    if (secret.empty()) return fail("appkey错误");
    if (!CheckSign(signed_params, secret, sign)) return fail("签名验证失败");
  }

  base::Result result = action->Handle(param, nullptr);
  // Reached only after Handle; the early returns above skip Shut.
  action->Shut();

  double elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  log::Info("接口:" + key + "，执行消耗的时间为:" + FormatFloat(elapsed_ms) + "毫秒");

  respone.render(result.code, std::move(result.message), std::move(result.data));
}

// Recomputes the signature from the filtered parameters and the secret, then compares it with the
// one the client sent.
bool Api::CheckSign(const base::ParamMap& params, std::string_view secret, std::string_view sign) {
  return base::ConstantTimeEquals(base::SignEncrypt(params, secret), sign);
}

// Example: {"slug": {"required": "empty"}} gives "slug-{required:empty;}". Fields are joined by
// ',', and pop_back removes the trailing comma.
std::string Api::GetErrString(const base::ValidationError& failures) {
  std::string text;
  for (const auto& [name, rules] : failures) {
    text += name + "-{";
    for (const auto& [rule, message] : rules) text += rule + ":" + message + ";";
    text += "},";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::string Api::AppSecret(std::string_view appkey) {
  // Rejecting dots keeps the lookup to a direct child of api.appkey. Only string, number or bool
  // values become a secret.
  if (appkey.empty() || appkey.find('.') != std::string_view::npos) return {};
  std::optional<Value> value = config::Store::Instance().Get("api.appkey." + std::string(appkey));
  if (!value || !(value->IsString() || value->IsNumber() || value->IsBool())) return {};
  return config::ToText(*value);
}

}  // namespace vantry::api
