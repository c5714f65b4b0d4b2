// The front matter of a local Markdown page: the block split off the text,
// read as YAML or TOML into the page header, and the summary split of the rest;
// also the template functions that read a header out of page text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "boot/templatefunc.h"
#include "framework/config/config.h"
#include "framework/log/log.h"
#include "service/localservice.h"
#include "utility/utility.h"

namespace {

using namespace vantry;

const Function* Find(std::string_view name) {
  static const auto functions = boot::TemplateFunctions();
  for (const auto& [n, fn] : functions)
    if (n == name) return &fn;
  return nullptr;
}

// A configuration directory naming the front-matter form.
std::string ConfigDir(std::string_view form) {
  char pattern[] = "/tmp/vantry-fuzz-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) abort();
  std::ofstream(std::string(dir) + "/config.toml")
      << "[setting]\nmetaDataFormat = \"" << form << "\"\n";
  return dir;
}

std::string yaml_dir, toml_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::Logger::Instance().SetStdout(false);
  yaml_dir = ConfigDir("yaml");
  toml_dir = ConfigDir("toml");
  std::atexit([] {
    std::filesystem::remove_all(yaml_dir);
    std::filesystem::remove_all(toml_dir);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A block opened by "+++" is read as TOML, any other as YAML.
  const bool toml = text.find("+++") < text.find("---");
  static int form = -1;  // the configuration read last: 0 YAML, 1 TOML
  if (form != static_cast<int>(toml)) {
    form = toml;
    config::Store::Instance().SetSearchDirs({toml ? toml_dir : yaml_dir});
  }
  service::LocalService local;
  (void)local.HandleHeader(text);
  const models::ContentBody body = local.HandleBody(text);
  if (body.Content.size() > text.size()) abort();

  const std::string_view inner = utility::StripFrontMatterDelimiters(text);
  if (inner.size() > text.size()) abort();
  if (inner.data() < text.data() || inner.data() + inner.size() > text.data() + text.size())
    abort();

  const Value args[] = {Value(std::string(text)), Value("title")};
  for (auto [name, count] : {std::pair{"head", size_t{1}}, std::pair{"head2str", size_t{2}}}) {
    const Function* fn = Find(name);
    if (fn == nullptr) abort();
    try {
      (void)(*fn)(std::span<const Value>(args, count));
    } catch (const ValueError&) {
    }
  }
  return 0;
}
