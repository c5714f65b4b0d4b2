// The configuration parser: form recognition, the parser of each form, the
// dotted-key lookup, the conversion table and the database section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/config/config.h"
#include "framework/log/log.h"

namespace {

using namespace vantry;

// Every scalar through the conversion table, every key through Lookup.
void Walk(const Value& root, const Value& v, const std::string& path, int depth) {
  if (depth > 64) return;
  (void)config::ToText(v);
  (void)config::ToInt(v);
  (void)config::ToBool(v);
  (void)config::ToStrings(v);
  if (!path.empty() && config::Lookup(root, path) == nullptr && path.find('.') == std::string::npos)
    abort();  // a top-level key always finds its entry
  if (v.IsMap()) {
    for (const auto& [key, child] : v.AsMap())
      Walk(root, child, path.empty() ? key : path + "." + key, depth + 1);
  } else if (v.IsList()) {
    size_t i = 0;
    for (const Value& child : v.AsList())
      Walk(root, child, path.empty() ? std::to_string(i) : path + "." + std::to_string(i),
           depth + 1),
          ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::Logger::Instance().SetStdout(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)config::DetectForm(text);
  std::string error;
  if (std::optional<Value> tree = config::ParseDocument(text, &error)) {
    Walk(*tree, *tree, "", 0);
    (void)config::Lookup(*tree, ".");
    (void)config::Lookup(*tree, "setting.httpPort");
    if (const Value* db = config::Lookup(*tree, "database")) {
      (void)config::DatabaseGroup(*db);
      (void)config::DatabaseGroup(*db, "user");
    }
  } else if (error.empty()) {
    abort();  // a refusal says why
  }
  // Each parser on its own, whatever the recognised form.
  (void)config::ParseJson(text);
  (void)config::ParseYaml(text);
  (void)config::ParseToml(text);
  (void)config::ParseIni(text);
  return 0;
}
