// The registry of the JSON API: its versions, the modules of each version and
// their titles, the actions of each module and a configuration summary of every
// action. An action key joins version, module and action names with "."
// ("v1.blog.details"), a module key version and module ("v1.blog"); keys are
// case-sensitive.
//
// One registry per process (GetModule()), filled by Init() during start-up and
// only read afterwards: lookups may run on any number of threads once Init has
// returned. The registry owns the action objects; see api/base/baseapi.h for
// what may be called on them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/base/baseapi.h"
#include "framework/value/record.h"

namespace vantry::api {

// The configuration summary of one action.
struct ApiConfig {
  std::string ApiDescription;
  bool Auth = false;
  bool Sign = false;
  std::string Verbs;
  std::vector<std::string> SignExclude;  // always empty

  static const RecordType& Type();
};

// A list of texts guarded by its own reader-writer lock.
class GuardedStrings {
 public:
  void Append(std::string text);
  bool Contains(std::string_view text) const;
  std::vector<std::string> Snapshot() const;

 private:
  mutable std::shared_mutex mutex_;
  std::vector<std::string> items_;
};

class Module {
 public:
  using ActionMap = std::unordered_map<std::string, std::shared_ptr<base::Iapi>>;

  // One action to register: its key and a maker of a zero-valued object.
  struct Registration {
    std::string key;
    std::function<std::shared_ptr<base::Iapi>()> make;
  };

  // The system's actions (the six blog actions of "v1.blog").
  static std::vector<Registration> SystemActions();
  // The system's module titles ("v1.blog" → "博客").
  static std::vector<std::pair<std::string, std::string>> SystemModules();

  // Builds the registry from the system's registrations.
  void Init();
  // Builds the registry from the given registrations (every action is told New)
  // and module titles. REQUIRES: every action key has at least three parts.
  void InitWith(const std::vector<Registration>& actions,
                const std::vector<std::pair<std::string, std::string>>& modules);

  // The steps of InitWith after the actions are made.
  void InitModule(const std::vector<std::pair<std::string, std::string>>& modules);
  void InitVersion();
  void InitHideActions();
  void InitConfig();

  // Version names, in no defined order.
  std::vector<std::string> GetVersions() const;
  // Module short name → title for a version, leaving out hidden modules.
  std::map<std::string, std::string> GetModules(std::string_view version) const;
  // Every action whose key contains `text` anywhere.
  std::map<std::string, std::shared_ptr<base::Iapi>> GetActions(std::string_view text) const;
  std::vector<std::string> GetHideActions() const;
  // The action under the key, or nullptr.
  std::shared_ptr<base::Iapi> GetAction(std::string_view key) const;
  std::shared_ptr<base::Iapi> Getapi(std::string_view key) const { return GetAction(key); }
  // Action short name → configuration, leaving out hidden actions.
  std::map<std::string, ApiConfig> GetActionConfigs(std::string_view version,
                                                    std::string_view module) const;
  bool ExistVersion(std::string_view version) const;
  bool ExistModule(std::string_view version, std::string_view module) const;
  bool ExistAction(std::string_view version, std::string_view module,
                   std::string_view action) const;
  // The module's title, or empty text.
  std::string GetModuleName(std::string_view version, std::string_view module) const;

 private:
  ActionMap Actions;
  std::unordered_map<std::string, std::shared_ptr<GuardedStrings>> Versions;
  std::unordered_map<std::string, std::string> Modules;
  // version → module short name → action short name → configuration
  std::unordered_map<std::string, std::map<std::string, std::map<std::string, ApiConfig>>> Configs;
  std::shared_ptr<GuardedStrings> HideActions;  // null until Init
};

// The process-wide registry; empty until Init().
Module& GetModule();

// Values for templates: a configuration map as action short name → ApiConfig record.
vantry::Value ApiConfigsValue(const std::map<std::string, ApiConfig>& configs);

}  // namespace vantry::api
