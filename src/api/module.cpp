/*
 * Builds and answers the API registry. InitWith makes each registered action from its factory and
 * tells it New. It then derives, in order, the module titles, the versions (the first key part of
 * each module key), an empty hidden list, and the per-action configuration summary, which reads
 * the three earlier steps. Later lookups read these maps without locking; only the GuardedStrings
 * lists carry their own reader-writer lock. Keys are split and joined on "." by the helpers below.
 */
#include "api/module.h"

#include <mutex>

#include "api/blog/categories.h"
#include "api/blog/details.h"
#include "api/blog/page.h"
#include "api/blog/postlist.h"
#include "api/blog/postlistbycategories.h"
#include "api/blog/postlistbysearch.h"

namespace vantry::api {

namespace {

// Splits on every "." and keeps empty parts: "v1.blog.details" gives v1, blog and details; "v1."
// gives v1 and an empty part. An empty key gives one empty part, so index 0 always exists. The
// views point into key, which must outlive them.
std::vector<std::string_view> SplitKey(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string_view::npos ? key.npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// The inverse of SplitKey: {"v1", "blog"} gives "v1.blog". Nothing is escaped, so a part that
// holds "." changes a later split.
std::string JoinKey(std::initializer_list<std::string_view> parts) {
  std::string key;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) key += '.';
    first = false;
    key.append(part);
  }
  return key;
}

// The factory captures nothing and default-constructs Action, so each call makes a new object held
// by shared_ptr.
template <class Action>
Module::Registration Register(std::string key) {
  return {std::move(key), [] { return std::make_shared<Action>(); }};
}

}  // namespace

const RecordType& ApiConfig::Type() {
  // Names the five ApiConfig fields, with no tags, for generic record use such as ApiConfigsValue
  // below.
  static const RecordType type = RecordBuilder<ApiConfig>("ApiConfig")
                                     .Field("ApiDescription", &ApiConfig::ApiDescription)
                                     .Field("Auth", &ApiConfig::Auth)
                                     .Field("Sign", &ApiConfig::Sign)
                                     .Field("Verbs", &ApiConfig::Verbs)
                                     .Field("SignExclude", &ApiConfig::SignExclude)
                                     .Build();
  return type;
}

void GuardedStrings::Append(std::string text) {
  // Append takes the lock exclusively, while Contains and Snapshot take it shared. Snapshot
  // returns a copy, so callers iterate without holding the lock.
  std::unique_lock lock(mutex_);
  items_.push_back(std::move(text));
}

bool GuardedStrings::Contains(std::string_view text) const {
  std::shared_lock lock(mutex_);
  for (const auto& item : items_)
    if (item == text) return true;
  return false;
}

std::vector<std::string> GuardedStrings::Snapshot() const {
  std::shared_lock lock(mutex_);
  return items_;
}

std::vector<Module::Registration> Module::SystemActions() {
  return {
      Register<blog::Categories>("v1.blog.categories"),
      Register<blog::Details>("v1.blog.details"),
      Register<blog::PostList>("v1.blog.postlist"),
      Register<blog::PostListByCategories>("v1.blog.postlistbycategories"),
      Register<blog::PostListBySearch>("v1.blog.postlistbysearch"),
      Register<blog::Page>("v1.blog.page"),
  };
}

std::vector<std::pair<std::string, std::string>> Module::SystemModules() {
  return {{"v1.blog", "博客"}};
}

void Module::Init() {
  InitWith(SystemActions(), SystemModules());
}

void Module::InitWith(const std::vector<Registration>& actions,
                      const std::vector<std::pair<std::string, std::string>>& modules) {
  ActionMap fresh;
  // Actions are built into a fresh map and moved in whole; a repeated key keeps the later
  // registration.
  for (const auto& registration : actions) fresh[registration.key] = registration.make();
  Actions = std::move(fresh);
  // New runs once per action, after all actions are made and before InitConfig reads their
  // description, flags and verbs.
  for (auto& [key, action] : Actions) action->New();
  InitModule(modules);
  InitVersion();
  // InitHideActions must come before InitConfig, whose GetModules calls consult HideActions.
  InitHideActions();
  InitConfig();
}

void Module::InitModule(const std::vector<std::pair<std::string, std::string>>& modules) {
  Modules.clear();
  // A repeated module key keeps its last title.
  for (const auto& [key, title] : modules) Modules[key] = title;
}

void Module::InitVersion() {
  Versions.clear();
  for (const auto& [module_key, title] : Modules) {
    // The version is the module key's first part, so "v1.blog" gives "v1"; each version's list is
    // created on first use.
    std::string version(SplitKey(module_key)[0]);
    auto& list = Versions[version];
    if (!list) list = std::make_shared<GuardedStrings>();
    list->Append(module_key);
  }
}

void Module::InitHideActions() {
  HideActions = std::make_shared<GuardedStrings>();
}

void Module::InitConfig() {
  Configs.clear();
  for (const auto& [version, module_keys] : Versions) {
    std::map<std::string, std::map<std::string, ApiConfig>> module_map;
    for (const auto& [short_name, title] : GetModules(version)) {
      // GetActions matches by substring, so "v1.blog" finds every action key that contains it; a
      // module with no matching action gets no entry.
      auto found = GetActions(JoinKey({version, short_name}));
      if (found.empty()) continue;
      std::map<std::string, ApiConfig> action_map;
      for (const auto& [key, action] : found) {
        std::vector<std::string_view> parts = SplitKey(key);
        ApiConfig config;
        config.ApiDescription = action->GetApiDescription();
        config.Auth = action->GetAuth();
        config.Sign = action->GetSign();
        config.Verbs = action->GetVerbs();
        // Configurations are keyed by the third key part; a key with fewer parts is filed under
        // empty text.
        action_map[std::string(parts.size() > 2 ? parts[2] : std::string_view{})] =
            std::move(config);
      }
      module_map[short_name] = std::move(action_map);
    }
    Configs[version] = std::move(module_map);
  }
}

std::vector<std::string> Module::GetVersions() const {
  std::vector<std::string> out;
  out.reserve(Versions.size());
  for (const auto& [version, modules] : Versions) out.push_back(version);
  return out;
}

std::map<std::string, std::string> Module::GetModules(std::string_view version) const {
  // Prints a notice instead of failing when Init has not run; hidden filtering is then skipped.
  if (!HideActions) base::PrintLine("HideAction nil");
  std::map<std::string, std::string> out;
  auto it = Versions.find(std::string(version));
  if (it == Versions.end()) return out;
  for (const auto& module_key : it->second->Snapshot()) {
    if (HideActions && HideActions->Contains(module_key)) continue;
    std::vector<std::string_view> parts = SplitKey(module_key);
    auto title = Modules.find(module_key);
    // The output is keyed by the module key's second part, so "v1.blog" gives "blog"; a missing
    // title gives empty text.
    out[std::string(parts.size() > 1 ? parts[1] : std::string_view{})] =
        title == Modules.end() ? std::string() : title->second;
  }
  return out;
}

std::map<std::string, std::shared_ptr<base::Iapi>> Module::GetActions(std::string_view text) const {
  std::map<std::string, std::shared_ptr<base::Iapi>> out;
  // Every key is scanned, and an empty text matches all actions.
  for (const auto& [key, action] : Actions)
    if (key.find(text) != std::string::npos) out.emplace(key, action);
  return out;
}

std::vector<std::string> Module::GetHideActions() const {
  return HideActions ? HideActions->Snapshot() : std::vector<std::string>{};
}

std::shared_ptr<base::Iapi> Module::GetAction(std::string_view key) const {
  auto it = Actions.find(std::string(key));
  return it == Actions.end() ? nullptr : it->second;
}

std::map<std::string, ApiConfig> Module::GetActionConfigs(std::string_view version,
                                                          std::string_view module) const {
  // An unknown version or module gives an empty map. Hidden entries are checked by the full action
  // key, as in "v1.blog.details".
  auto by_version = Configs.find(std::string(version));
  if (by_version == Configs.end()) return {};
  auto by_module = by_version->second.find(std::string(module));
  if (by_module == by_version->second.end()) return {};
  std::map<std::string, ApiConfig> out;
  for (const auto& [action, config] : by_module->second) {
    if (HideActions && HideActions->Contains(JoinKey({version, module, action}))) continue;
    out.emplace(action, config);
  }
  return out;
}

bool Module::ExistVersion(std::string_view version) const {
  // The Exist checks are linear scans with an exact, case-sensitive comparison against the joined
  // key.
  for (const auto& name : GetVersions())
    if (name == version) return true;
  return false;
}

bool Module::ExistModule(std::string_view version, std::string_view module) const {
  std::string key = JoinKey({version, module});
  for (const auto& [module_key, title] : Modules)
    if (module_key == key) return true;
  return false;
}

bool Module::ExistAction(std::string_view version, std::string_view module,
                         std::string_view action) const {
  std::string key = JoinKey({version, module, action});
  for (const auto& [action_key, object] : Actions)
    if (action_key == key) return true;
  return false;
}

std::string Module::GetModuleName(std::string_view version, std::string_view module) const {
  auto it = Modules.find(JoinKey({version, module}));
  return it == Modules.end() ? std::string() : it->second;
}

Module& GetModule() {
  // A function-local static, so it is built once, thread-safely, on the first call; it stays empty
  // until Init.
  static Module registry;
  return registry;
}

Value ApiConfigsValue(const std::map<std::string, ApiConfig>& configs) {
  // The output is sorted by action short name, because both maps are std::map.
  Map out;
  for (const auto& [name, config] : configs) out.emplace(name, RecordValue(config));
  return Value(std::move(out));
}

}  // namespace vantry::api
