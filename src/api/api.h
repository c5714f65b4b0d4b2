// The controller of the JSON API: every call of /api/:version/:module/:action
// arrives at Index, which finds the action in the registry, runs it through a
// fixed sequence of steps and writes exactly one JSON envelope (jsonrespone.h).
//
// The steps: action key from the parameters "version", "module" and "action" →
// registry lookup → (timer) → a copy of the action for this request: New,
// SetRequest, Init, GetParam → ValidParam → token check when the action wants
// one → signature check when it wants one → Handle → Shut → time log line → the
// envelope. A failing step answers code 501 with its message and ends the call:
//
//   unknown action key          "无效的请求"
//   validation failed           GetErrString of the failures
//   no user for the token       "Token验证失败"
//   time stamp "t" too old      "请求超时"       (more than 600 s before now)
//   no secret for "appkey"      "appkey错误"
//   signature mismatch          "签名验证失败"
//
// An Api is immutable after construction; Index is safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "api/base/baseapi.h"
#include "api/module.h"
#include "framework/http/request.h"
#include "framework/http/response.h"

namespace vantry::api {

class Api {
 public:
  struct Options {
    Module* registry = nullptr;  // nullptr: GetModule()
    // Seconds since 1970-01-01 00:00:00 UTC; empty: the system clock.
    std::function<int64_t()> now_seconds;
    // The secret of an application key, empty when it has none; empty function:
    // AppSecret below.
    std::function<std::string(std::string_view appkey)> secret;
  };

  // Over the process-wide registry, the system clock and the configured secrets.
  Api();
  // Over `registry` (which must outlive the Api), otherwise as Api().
  explicit Api(Module& registry);
  explicit Api(Options options);

  void Index(http::Request& request, http::Response& response) const;

  // Whether `sign` is the signature of `params` under `secret`: exact (letter
  // case matters), compared in constant time.
  static bool CheckSign(const base::ParamMap& params, std::string_view secret,
                        std::string_view sign);
  // name-{rule:message;rule:message;},name-{…} (the trailing "," dropped).
  static std::string GetErrString(const base::ValidationError& failures);
  // The configured secret "api.appkey.<appkey>" as text; empty when there is
  // none, when it is not a single value, or when the key is empty or holds "."
  // (an application key names one entry, never a path into the configuration).
  static std::string AppSecret(std::string_view appkey);

 private:
  Options options_;
};

}  // namespace vantry::api
