/*
 * Builds the variables a page template sees for one request. Config is the settings tree with
 * secrets removed, cached until the store hands out a different tree. Get, Post and Cookie come
 * from the request's parameters, and Session comes from a provider installed at run time. The
 * provider lives in one shared hook: it is read under a shared lock and replaced under an
 * exclusive one, so a replacement waits for calls that are running. RequestValue wraps the request
 * in a record whose fields are copied, but whose Get method reads through to the live request.
 */
#include "utility/pagevars.h"

#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "framework/config/config.h"
#include "framework/value/record.h"

namespace vantry::utility {
namespace {

struct SessionHook {
  std::shared_mutex mu;
  SessionProvider provider;
};

SessionHook& Hook() {
  static SessionHook hook;
  return hook;
}

// ASCII-only case folding, so "YuQue" matches "yuque"; bytes outside A-Z are compared as they are.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A copy of `map` without the entries named in `drop`; `keep` rewrites the
// entries that hold secrets deeper down.
template <class Rewrite>
Value Without(const Value& v, std::initializer_list<std::string_view> drop, Rewrite rewrite) {
  // A value that is not a map has no entries to drop and comes back as it is.
  if (!v.IsMap()) return v;
  Map out;
  for (const auto& [key, value] : v.AsMap()) {
    bool dropped = false;
    // Every drop name is compared without regard to case, so "Database" and "DATABASE" are removed
    // as well.
    for (std::string_view d : drop) dropped = dropped || SameName(key, d);
    if (!dropped) out.emplace(key, rewrite(key, value));
  }
  return Value(std::move(out));
}

auto Unchanged = [](const std::string&, const Value& v) { return v; };

Value StripSecrets(const Value& tree) {
  // Removes the top-level database section, yuque's access_token, api's appkey and the password
  // under api.admin; every other entry stays.
  return Without(tree, {"database"}, [](const std::string& key, const Value& v) {
    if (SameName(key, "yuque")) return Without(v, {"access_token"}, Unchanged);
    if (SameName(key, "api")) {
      return Without(v, {"appkey"}, [](const std::string& k, const Value& inner) {
        return SameName(k, "admin") ? Without(inner, {"password"}, Unchanged) : inner;
      });
    }
    return v;
  });
}

// The stripped tree of the last configuration seen. The store hands out the same
// shared tree until the file changes, so one copy serves every render until then.
struct PublicConfigCache {
  std::mutex mu;
  Value source;  // kept alive so that its address identifies it
  Value stripped;
};

struct RequestView {
  std::string Host, Method, Path, RequestURI;
  bool IsTLS = false;
  // Get reads through this pointer, so it needs the request to still be alive when a template
  // calls it.
  const http::Request* source = nullptr;

  static const RecordType& Type() {
    // Built once, on first use, and shared by every RequestView value.
    static const RecordType type =
        RecordBuilder<RequestView>("Request")
            .Field("Host", &RequestView::Host)
            .Field("Method", &RequestView::Method)
            .Field("Path", &RequestView::Path)
            .Field("RequestURI", &RequestView::RequestURI)
            .Field("IsTLS", &RequestView::IsTLS)
            .Method("Get",
                    [](const RequestView& r, std::span<const Value> args) {
                      // Exactly one text argument is accepted; anything else throws a ValueError
                      // to the template engine.
                      if (args.size() != 1 || !args[0].IsString())
                        throw ValueError("Get: want one name");
                      return Value(r.source->GetString(args[0].AsString()));
                    })
            .Build();
    return type;
  }
};

Value CookiesValue(const std::map<std::string, std::string, std::less<>>& cookies) {
  Map out;
  for (const auto& [name, value] : cookies) out.emplace(name, Value(value));
  return Value(std::move(out));
}

}  // namespace

void SetSessionProvider(SessionProvider provider) {
  std::unique_lock lock(Hook().mu);
  Hook().provider = std::move(provider);
}

Value PublicConfig() {
  auto& store = config::Store::Instance();
  // No store gives null, and ResponseVariables then leaves Config out completely.
  if (!store.Available()) return Value();
  Value tree = store.Tree();
  if (!tree.IsMap()) return Value();
  static PublicConfigCache cache;
  std::lock_guard lock(cache.mu);
  // The tree is recognised by the address of its map; holding `source` keeps that tree alive, so
  // the address cannot be reused by a newer tree while it is cached.
  if (!cache.source.IsMap() || &cache.source.AsMap() != &tree.AsMap()) {
    cache.stripped = StripSecrets(tree);
    cache.source = tree;
  }
  return cache.stripped;
}

Value ParamsValue(const http::Params& params) {
  Map out;
  for (const auto& [name, values] : params) {
    // A name with several values becomes a list, and a name with no values also takes this branch
    // and becomes an empty list.
    if (values.size() == 1) {
      out.emplace(name, Value(values.front()));
    } else {
      List list;
      list.reserve(values.size());
      for (const auto& v : values) list.emplace_back(v);
      out.emplace(name, Value(std::move(list)));
    }
  }
  return Value(std::move(out));
}

Map ResponseVariables(http::Request& request) {
  Map vars;
  if (Value config = PublicConfig(); !config.IsNull()) vars.emplace("Config", std::move(config));
  vars.emplace("Get", ParamsValue(request.Query()));
  vars.emplace("Post", ParamsValue(request.Form()));
  vars.emplace("Cookie", CookiesValue(request.Cookies()));
  Map session;
  {
    std::shared_lock lock(Hook().mu);
    // With no provider installed, Session is an empty map rather than missing. The shared lock is
    // held while the provider runs.
    if (Hook().provider) session = Hook().provider(request);
  }
  vars.emplace("Session", Value(std::move(session)));
  return vars;
}

Value RequestValue(const http::Request& request) {
  auto view = std::make_shared<RequestView>();
  view->Host = request.Host();
  view->Method = request.Method();
  view->Path = request.Path();
  view->RequestURI = request.RequestURI();
  view->IsTLS = request.IsTLS();
  view->source = &request;
  // Stored as a pointer to const, so templates can read the view but cannot change it.
  return RecordValue<RequestView>(std::shared_ptr<const RequestView>(std::move(view)));
}

}  // namespace vantry::utility
