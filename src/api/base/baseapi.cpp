/*
 * Implements BaseApi's default behaviour, the record descriptions of the two metadata row types,
 * and the template values built from them. Parameter reading goes through paramfill.h: SetParam
 * fills a record from the request sources chosen by Verbs, and the Get* readers pick single
 * values. The reflection methods walk a record's described fields and turn their tags into
 * documentation rows. CleanSignParam reuses those rows to keep only the signed parameters.
 * ActionValue wraps a shared action so templates can call its read-only methods.
 */
#include "api/base/baseapi.h"

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

#include "api/base/paramfill.h"
#include "framework/log/log.h"

namespace vantry::api::base {

namespace {

// The rule part of a `gvalid` tag: after the first "@" up to a second "@".
std::string VerifyText(const std::string& gvalid) {
  // Example: "name@required@message" gives "required", "x@required" gives "required", and a tag
  // without "@" is returned whole.
  size_t at = gvalid.find('@');
  if (at == std::string::npos) return gvalid;
  size_t end = gvalid.find('@', at + 1);
  return gvalid.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

std::string WithoutPort(const std::string& address) {
  // A bracketed IPv6 address: "[::1]:8080" gives "::1". Without a closing "]" the text is returned
  // unchanged.
  if (address.starts_with("[")) {
    size_t close = address.find(']');
    return close == std::string::npos ? address : address.substr(1, close - 1);
  }
  size_t colon = address.find(':');
  if (colon == std::string::npos || address.find(':', colon + 1) != std::string::npos)
    return address;  // no port, or a bare IPv6 address
  return address.substr(0, colon);
}

// The shared action behind the template value "Action".
struct ActionHandle {
  // Holding the action by shared pointer keeps it alive as long as any template value made from
  // it.
  std::shared_ptr<const Iapi> api;

  static const RecordType& Type() {
    // Built once, on first use, as a function-local static whose initialisation the language makes
    // thread-safe. Each method reaches only const operations of the shared action.
    static const RecordType type =
        RecordBuilder<ActionHandle>("Action")
            .Method("GetApiDescription",
                    [](const ActionHandle& h, std::span<const Value>) {
                      return Value(h.api->GetApiDescription());
                    })
            .Method("GetAuth", [](const ActionHandle& h,
                                  std::span<const Value>) { return Value(h.api->GetAuth()); })
            .Method("GetSign", [](const ActionHandle& h,
                                  std::span<const Value>) { return Value(h.api->GetSign()); })
            .Method("GetVerbs", [](const ActionHandle& h,
                                   std::span<const Value>) { return Value(h.api->GetVerbs()); })
            .Method("ReturnJson", [](const ActionHandle& h,
                                     std::span<const Value>) { return Value(h.api->ReturnJson()); })
            .Method("GetRequestParam",
                    [](const ActionHandle& h, std::span<const Value>) {
                      return RequestParamsValue(h.api->GetRequestParam());
                    })
            .Method("GetResponseData",
                    [](const ActionHandle& h, std::span<const Value>) {
                      return ResponseDataValue(h.api->GetResponseData());
                    })
            .Build();
    return type;
  }
};

}  // namespace

const RecordType& RequestParam::Type() {
  static const RecordType type = RecordBuilder<RequestParam>("RequestParam")
                                     .Field("Name", &RequestParam::Name)
                                     .Field("Datatype", &RequestParam::Datatype)
                                     .Field("Verify", &RequestParam::Verify)
                                     .Field("Sign", &RequestParam::Sign)
                                     .Field("Description", &RequestParam::Description)
                                     .Field("Demo", &RequestParam::Demo)
                                     .Build();
  return type;
}

const RecordType& ResponseData::Type() {
  static const RecordType type = RecordBuilder<ResponseData>("ResponseData")
                                     .Field("Name", &ResponseData::Name)
                                     .Field("Datatype", &ResponseData::Datatype)
                                     .Field("Description", &ResponseData::Description)
                                     .Build();
  return type;
}

std::unique_ptr<Iapi> BaseApi::Clone() const {
  // typeid of the polymorphic *this yields the dynamic type, so any derived action that did not
  // get Clone from ClonableApi lands here.
  if (typeid(*this) != typeid(BaseApi))
    throw std::logic_error(std::string("action type ") + typeid(*this).name() +
                           " does not derive from ClonableApi");
  return std::make_unique<BaseApi>(*this);
}

void BaseApi::New() {
  ApiDescription = "无";
  Auth = false;
  Sign = false;
  Verbs = "get,post";
  Fileds = List{};
}

Result BaseApi::Handle(const AnyRecord& param, const User* user) {
  PrintLine("BaseApi");
  return Success("success", Value());
}

std::vector<RequestParam> BaseApi::GetRequestParam() const {
  log::Print("param is nil");
  return {};
}

void BaseApi::SetParam(AnyRecord& param) const {
  if (!Req) return;
  FillRecord(param, ReadAllParams(*Req, SourcesForVerbs(Verbs)));
}

std::string BaseApi::GetParamString(std::string_view name) const {
  if (!Req) return {};
  // Only the sources allowed by Verbs are searched. A missing parameter and an empty one both give
  // "".
  return ReadParam(*Req, SourcesForVerbs(Verbs), name).value_or("");
}

int64_t BaseApi::GetParamInt(std::string_view name, int64_t def) const {
  // ParseDecimal is strict: "0x10", "1.5" or " 7" all give `def`, unlike fields filled by
  // FillRecord, which accept hex, octal and fractions.
  return ParseDecimal(GetParamString(name)).value_or(def);
}

std::string BaseApi::GetRealIp() const {
  if (!Req) return {};
  // clientIP is searched in every source, whatever Verbs allows.
  std::string client = ReadParam(*Req, Sources::All, "clientIP").value_or("");
  if (!client.empty()) return client;
  std::string_view real_ip = Req->Header("X-Real-IP");
  if (!real_ip.empty()) return std::string(real_ip);
  return WithoutPort(Req->RemoteAddr());
}

std::vector<RequestParam> BaseApi::GetRequestReflectInfo(const AnyRecord& param) const {
  std::vector<RequestParam> rows;
  if (!param) return rows;
  PrintLine(ToDisplayString(param.ToValue()));
  for (const auto& field : param.type()->fields()) {
    RequestParam row;
    // The request name comes from the param/params/p tag, the same name FillRecord matches first;
    // the field name is the fallback.
    row.Name = FieldParamName(field);
    if (row.Name.empty()) row.Name = field.name;
    row.Verify = VerifyText(field.tags.Value("gvalid"));
    // A missing or empty "sign" tag reads as false, so a field is signed only when its tag holds a
    // true-looking value such as "true" or "1".
    row.Sign = ParseBool(field.tags.Value("sign"));
    row.Datatype = field.type_name;
    row.Description = field.tags.Value("des");
    row.Demo = Value(field.tags.Value("demo"));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<ResponseData> BaseApi::GetResponseReflectInfo(std::string_view prefix,
                                                          const AnyRecord& data) const {
  std::vector<ResponseData> rows;
  if (!data) return rows;
  for (const auto& field : data.type()->fields()) {
    ResponseData row;
    row.Name = field.tags.Value("json");
    if (row.Name.empty()) row.Name = field.name;
    // Example: prefix "list/" and json name "doc_id" give "list/doc_id". An empty prefix leaves
    // the name unchanged.
    row.Name.insert(0, prefix);
    row.Datatype = field.type_name;
    row.Description = field.tags.Value("des");
    rows.push_back(std::move(row));
  }
  return rows;
}

ParamMap BaseApi::CleanSignParam(const AnyRecord& param, const ParamMap& params) const {
  // With no record the rows are empty, so the result is an empty map.
  std::vector<RequestParam> rows = GetRequestReflectInfo(param);
  if (!param) log::Print("api Fileds is nil");
  ParamMap signed_params;
  for (const auto& [name, value] : params) {
    for (const auto& row : rows) {
      // The match is exact on the documented name, with no normalisation as in FillRecord. A
      // parameter that reached its field only by a loose name match is therefore not kept.
      if (row.Sign && row.Name == name) {
        signed_params.emplace(name, value);
        break;
      }
    }
  }
  return signed_params;
}

Value RequestParamsValue(const std::vector<RequestParam>& rows) {
  List out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(RecordValue(row));
  return Value(std::move(out));
}

Value ResponseDataValue(const std::vector<ResponseData>& rows) {
  List out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(RecordValue(row));
  return Value(std::move(out));
}

Value ActionValue(std::shared_ptr<const Iapi> action) {
  // A null action becomes a null Value rather than a record with nothing behind it.
  if (!action) return Value();
  return RecordValue(std::make_shared<const ActionHandle>(ActionHandle{std::move(action)}));
}

void PrintLine(std::string_view line) {
  // The newline is appended first so the line reaches stdout in one write.
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace vantry::api::base
