// The process-wide configuration store: one tree read from "config.toml",
// looked up by dotted key at the moment of use.
//
// The file is searched in the working directory, then in the executable's
// directory (in each: D/config.toml, then D/config/config.toml). Its form is
// recognised from the content (JSON, XML, YAML, INI, TOML). The parsed tree is
// cached until the file changes on disk; failures are never cached. Safe for
// concurrent use: a lookup sees either the old or the new tree, never a mixture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/value/value.h"

namespace vantry::config {

class Store {
 public:
  static Store& Instance();

  // Replaces the directories searched (tests, or a command-line option).
  void SetSearchDirs(std::vector<std::string> dirs);
  // Drops the cached tree so that the next lookup reads the file again.
  void Reload();

  // Whether a configuration file was found and parsed.
  bool Available();
  // The value at a dotted key ("setting.httpPort", "yuque.books.0", "." = whole
  // tree); nullopt when the file or the key is missing.
  std::optional<Value> Get(std::string_view key);

  // Lookups with the conversion table. A missing key gives `def` (converted);
  // a missing or broken file gives the zero value even when `def` is passed.
  std::string String(std::string_view key, std::string_view def = "");
  int64_t Int(std::string_view key, int64_t def = 0);
  bool Bool(std::string_view key, bool def = false);
  std::vector<std::string> Strings(std::string_view key);
  // The whole tree as a map (empty when no file).
  Value Tree();

  // The path of the file in use (empty when none).
  std::string FilePath();

 private:
  Store();
  struct State;
  State* state_;
};

// Short forms over Store::Instance().
inline std::string String(std::string_view key, std::string_view def = "") {
  return Store::Instance().String(key, def);
}
inline int64_t Int(std::string_view key, int64_t def = 0) { return Store::Instance().Int(key, def); }
inline bool Bool(std::string_view key, bool def = false) { return Store::Instance().Bool(key, def); }
inline std::vector<std::string> Strings(std::string_view key) {
  return Store::Instance().Strings(key);
}

// Document forms and parsers, shared with the translation loader and the
// front-matter functions. Each parser answers a tree of Maps, Lists and scalars
// (Int, Float, Bool, String; TOML dates as String), or nullopt with `error` set.
enum class Form { Json, Xml, Yaml, Ini, Toml, Unknown };
Form DetectForm(std::string_view text);
std::optional<Value> ParseDocument(std::string_view text, std::string* error = nullptr);
std::optional<Value> ParseJson(std::string_view text, std::string* error = nullptr);
std::optional<Value> ParseYaml(std::string_view text, std::string* error = nullptr);
std::optional<Value> ParseToml(std::string_view text, std::string* error = nullptr);
std::optional<Value> ParseIni(std::string_view text, std::string* error = nullptr);

// Dotted-key walk: each part selects a map entry (case-sensitive) or, on a list,
// the element at a decimal index. nullptr when a part finds nothing.
const Value* Lookup(const Value& tree, std::string_view dotted);

// The conversion table.
std::string ToText(const Value& v);  // numbers shortest decimal, bools true/false
int64_t ToInt(const Value& v);       // "0x1f" hex, "017" octal, decimal, float cut, else 0
bool ToBool(const Value& v);         // false: missing, "", "0", "no", "off", "false", 0
std::vector<std::string> ToStrings(const Value& v);

// One connection of the `database` section.
struct DatabaseNode {
  std::string Host, Port, User, Pass, Name, Type, Charset, LinkInfo, Role;
  int Weight = 0;
  bool Debug = false;
  int MaxIdleConnCount = 0, MaxOpenConnCount = 0;
  int64_t MaxConnLifetime = 0;  // seconds
};

// The connections of one group of the `database` section (flat or grouped
// shape, keys matched without regard to case, "-", "_", "." and blanks).
// Empty when the section has no such group.
std::vector<DatabaseNode> DatabaseGroup(const Value& database_section,
                                        std::string_view group = "default");

}  // namespace vantry::config
