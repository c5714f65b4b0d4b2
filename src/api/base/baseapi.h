// The action interface of the JSON API (Iapi), the base every action builds on
// (BaseApi), and the metadata rows the documentation site shows for an action's
// parameters (RequestParam) and answer (ResponseData).
//
// Ownership and threads: the registry (api/module.h) owns one object per action
// for the life of the process and shares it between requests. Only read-only
// operations (the descriptions, flags, metadata and example answer) may be
// called on that shared object. Everything that belongs to one request (New,
// SetRequest, Init, GetParam, ValidParam, Handle, Shut) is called on a copy made
// with Clone() for that request, so that concurrent requests never see each
// other's request or parameters.
//
// A concrete action derives from ClonableApi<Self> and overrides New, GetParam,
// GetRequestParam, GetResponseData, Handle and ReturnJson; every other
// operation is BaseApi's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/base/anyrecord.h"
#include "api/base/requestsource.h"
#include "api/base/user.h"
#include "api/base/validation.h"
#include "framework/http/request.h"
#include "framework/value/record.h"

namespace vantry::api::base {

// Metadata of one request parameter.
struct RequestParam {
  std::string Name;         // the request parameter's name
  std::string Datatype;     // "string", "int", …
  std::string Verify;       // validation rules ("required")
  bool Sign = false;        // part of the request signature
  std::string Description;  // for the documentation
  vantry::Value Demo;       // example value (a text) for the tester

  static const RecordType& Type();
};

// Metadata of one member of an action's answer data.
struct ResponseData {
  std::string Name;  // the member's JSON name, prefixed for list members ("list/doc_id")
  std::string Datatype;
  std::string Description;

  static const RecordType& Type();
};

// What an action answers: the envelope's code, message and data (null for none).
struct Result {
  int code = 200;
  std::string message = "success";
  vantry::Value data;
};

class Iapi {
 public:
  virtual ~Iapi() = default;

  // Per-request state lives in a copy; see the header comment.
  virtual std::unique_ptr<Iapi> Clone() const = 0;

  virtual bool CheckSign() const = 0;
  // The request parameters that `param`'s record declares as signed.
  virtual ParamMap CleanSignParam(const AnyRecord& param, const ParamMap& params) const = 0;
  virtual std::string GetApiDescription() const = 0;
  virtual bool GetAuth() const = 0;
  // A fresh parameter record filled from the current request; none by default.
  virtual AnyRecord GetParam() = 0;
  virtual std::vector<RequestParam> GetRequestParam() const = 0;
  virtual std::vector<ResponseData> GetResponseData() const = 0;
  virtual bool GetSign() const = 0;
  // The request parameter "token".
  virtual std::string GetToken() const = 0;
  virtual std::string GetVerbs() const = 0;
  // `user` is nullptr when there is none.
  virtual Result Handle(const AnyRecord& param, const User* user) = 0;
  virtual void Init() = 0;
  virtual void New() = 0;
  // An example answer in the envelope form, pretty-printed, for the documentation.
  virtual std::string ReturnJson() const = 0;
  // REQUIRES: `request` outlives every later call on this object.
  virtual void SetRequest(const http::Request* request) = 0;
  virtual void Shut() = 0;
  virtual std::optional<ValidationError> ValidParam(const AnyRecord& param) const = 0;
};

class BaseApi : public Iapi {
 public:
  std::string ApiDescription;
  bool Auth = false;
  bool Sign = false;
  std::string Verbs;  // tested for containing "get" and "post"
  const http::Request* Req = nullptr;
  std::optional<vantry::List> Fileds;  // made empty by the base New; nothing else uses it

  // A copy of a plain BaseApi. A derived action must derive from ClonableApi;
  // otherwise this throws std::logic_error rather than copy a slice of it.
  std::unique_ptr<Iapi> Clone() const override;

  bool CheckSign() const override { return true; }
  ParamMap CleanSignParam(const AnyRecord& param, const ParamMap& params) const override;
  std::string GetApiDescription() const override { return ApiDescription; }
  bool GetAuth() const override { return Auth; }
  AnyRecord GetParam() override { return {}; }
  std::vector<RequestParam> GetRequestParam() const override;
  std::vector<ResponseData> GetResponseData() const override { return {}; }
  bool GetSign() const override { return Sign; }
  std::string GetToken() const override { return GetParamString("token"); }
  std::string GetVerbs() const override { return Verbs; }
  Result Handle(const AnyRecord& param, const User* user) override;
  void Init() override {}
  // Description "无", no token, no signature, verbs "get,post", Fileds empty.
  void New() override;
  std::string ReturnJson() const override { return {}; }
  void SetRequest(const http::Request* request) override { Req = request; }
  void Shut() override {}
  std::optional<ValidationError> ValidParam(const AnyRecord& param) const override {
    return ValidateRecord(param);
  }

  // Fills `param` from the current request by the verbs rule (requestsource.h,
  // paramfill.h). Does nothing without a request.
  void SetParam(AnyRecord& param) const;
  // The request parameter `name` by the verbs rule; empty when absent.
  std::string GetParamString(std::string_view name) const;
  // GetParamString read as a decimal integer; `def` when it is not one.
  int64_t GetParamInt(std::string_view name, int64_t def) const;
  bool CheckToken(std::string_view token) const { return true; }
  // The parameter "clientIP" (any source) when not empty, else the X-Real-IP
  // header when present, else the peer address without its port.
  std::string GetRealIp() const;

  // One row per field of `param`'s record, in declaration order; prints the
  // record on one line to standard output.
  std::vector<RequestParam> GetRequestReflectInfo(const AnyRecord& param) const;
  // One row per field of `data`'s record, in declaration order, each name
  // preceded by `prefix`. Nested records are not descended into.
  std::vector<ResponseData> GetResponseReflectInfo(std::string_view prefix,
                                                   const AnyRecord& data) const;

  static Result Success(std::string message, vantry::Value data) {
    return {200, std::move(message), std::move(data)};
  }
  static Result UnknowFail() { return {500, "unkonwn", {}}; }
  static Result NotFound() { return {404, "数据不存在", {}}; }
  static Result FailCode(int code, std::string message) { return {code, std::move(message), {}}; }
};

// Supplies Clone() for an action type Self deriving from it.
template <class Self>
class ClonableApi : public BaseApi {
 public:
  std::unique_ptr<Iapi> Clone() const override {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }
};

// Values for templates: lists of metadata rows, and an action whose template
// methods GetApiDescription, GetAuth, GetSign, GetVerbs, ReturnJson,
// GetRequestParam and GetResponseData call the shared object's read-only
// operations.
vantry::Value RequestParamsValue(const std::vector<RequestParam>& rows);
vantry::Value ResponseDataValue(const std::vector<ResponseData>& rows);
vantry::Value ActionValue(std::shared_ptr<const Iapi> action);

// Prints one line to standard output (diagnostics of the API).
void PrintLine(std::string_view line);

}  // namespace vantry::api::base
