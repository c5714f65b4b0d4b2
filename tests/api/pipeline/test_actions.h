// Actions registered only by the pipeline tests.
#pragma once

#include <thread>

#include "api/base/baseapi.h"
#include "api/module.h"

namespace vantry::api::testing {

struct EchoParam {
  std::string Who;
  int N = 0;
  // Built once on first call as a function-local static, so every caller shares one RecordType
  // describing Who, bound to parameter "who" with a required rule, and N, bound to "n".
  static const RecordType& Type() {
    static const RecordType type =
        RecordBuilder<EchoParam>("EchoParam")
            .Field("Who", &EchoParam::Who, R"(params:"who" gvalid:"who@required")")
            .Field("N", &EchoParam::N, R"(params:"n")")
            .Build();
    return type;
  }
};

// Answers its parameters, and what it reads through its request reference.
class Echo : public base::ClonableApi<Echo> {
 public:
  void New() override {
    ApiDescription = "echo";
    Verbs = "get,post";
  }
  // Makes a fresh EchoParam record and has SetParam fill it from the request before Handle
  // receives it.
  base::AnyRecord GetParam() override {
    base::AnyRecord param = base::AnyRecord::Make<EchoParam>();
    SetParam(param);
    return param;
  }
  // The record here is the one GetParam returned, so As<EchoParam> finds an EchoParam; "seen"
  // reads "who" again straight from the request, after a thread yield, so a caller can compare it
  // with the bound Who.
  base::Result Handle(const base::AnyRecord& param, const base::User*) override {
    const EchoParam* p = param.As<EchoParam>();
    std::this_thread::yield();
    Map data{{"who", Value(p->Who)}, {"n", Value(p->N)}, {"seen", Value(GetParamString("who"))}};
    return Success("success", Value(std::move(data)));
  }
};

// Sets only Verbs, with no description or parameter record, and always answers the text "other".
class Other : public base::ClonableApi<Other> {
 public:
  void New() override { Verbs = "get,post"; }
  base::Result Handle(const base::AnyRecord&, const base::User*) override {
    return Success("success", Value("other"));
  }
};

// Requires Auth and overrides no Handle.
class Guarded : public base::ClonableApi<Guarded> {
 public:
  void New() override {
    Verbs = "get,post";
    Auth = true;
  }
};

// Parameters of Signed; Slug has no sign tag, while PageIndex and PageSize carry sign tags with
// the values "true" and "1".
struct SignedParam {
  std::string Slug;
  int PageIndex = 0;
  int PageSize = 0;
  static const RecordType& Type() {
    static const RecordType type =
        RecordBuilder<SignedParam>("SignedParam")
            .Field("Slug", &SignedParam::Slug, R"(params:"slug")")
            .Field("PageIndex", &SignedParam::PageIndex, R"(params:"pageindex" sign:"true")")
            .Field("PageSize", &SignedParam::PageSize, R"(params:"pagesize" sign:"1")")
            .Build();
    return type;
  }
};

// Sets Sign on the action and binds SignedParam the way Echo binds EchoParam, then always answers
// the text "signed".
class Signed : public base::ClonableApi<Signed> {
 public:
  void New() override {
    Verbs = "get,post";
    Sign = true;
  }
  base::AnyRecord GetParam() override {
    base::AnyRecord param = base::AnyRecord::Make<SignedParam>();
    SetParam(param);
    return param;
  }
  base::Result Handle(const base::AnyRecord&, const base::User*) override {
    return Success("success", Value("signed"));
  }
};

// Answers text that needs escaping, or an action failure.
class Markup : public base::ClonableApi<Markup> {
 public:
  void New() override { Verbs = "get"; }
  base::Result Handle(const base::AnyRecord&, const base::User*) override {
    // Only the exact value "1" of parameter "fail" takes the NotFound path; any other value, or
    // none, answers success.
    if (GetParamString("fail") == "1") return NotFound();
    return Success("<b>&</b>", Value("中文<\xE2\x80\xA8\xE2\x80\xA9\xFF>"));
  }
};

// Pairs a registry key with a factory that builds a new A on each call.
template <class A>
Module::Registration Make(std::string key) {
  return {std::move(key), [] { return std::make_shared<A>(); }};
}

// The system's actions plus the test actions of module "v1.test".
inline void InitTestRegistry(Module& registry) {
  // Starts from the system lists so the test actions sit beside the system ones; the module
  // "v1.test" is added as well, matching the key prefix of all five test actions.
  std::vector<Module::Registration> actions = Module::SystemActions();
  actions.push_back(Make<Echo>("v1.test.echo"));
  actions.push_back(Make<Other>("v1.test.other"));
  actions.push_back(Make<Guarded>("v1.test.guarded"));
  actions.push_back(Make<Signed>("v1.test.signed"));
  actions.push_back(Make<Markup>("v1.test.markup"));
  auto modules = Module::SystemModules();
  modules.emplace_back("v1.test", "测试");
  registry.InitWith(actions, modules);
}

}  // namespace vantry::api::testing
