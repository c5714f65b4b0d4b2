// The template engine: text templates with "${" "}" actions in the language of
// docs/template-language.md, rendered over Values.
//
// Template files are looked up by relative name in the search directories, in
// order (for each directory D: D/name, then D/template/name); each file is parsed
// once and parsed again when it changes on disk. Functions and global variables
// are registered before serving; rendering is safe for concurrent use (per-render
// state lives outside the parsed templates). Output is never HTML-escaped.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/value/value.h"

namespace vantry::view {

using FuncMap = std::map<std::string, Function, std::less<>>;

struct RenderResult {
  bool ok = false;
  bool not_found = false;  // the template file was not found anywhere
  std::string output;      // empty unless ok: a failing template writes nothing
  std::string error;       // "template: NAME:LINE: …" or the not-found text
};

class Engine {
 public:
  // The process-wide engine.
  static Engine& Instance();
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void AddSearchPath(std::string_view dir);
  const std::vector<std::string>& SearchPaths() const;
  void SetDelimiters(std::string_view left, std::string_view right);
  void AddFunc(std::string_view name, Function fn);
  // Global variables win over the data of every render.
  void SetGlobal(std::string_view name, Value value);

  // Renders a template file with `data` (a Map) as "." and the per-render
  // functions `funcs` (which win over registered ones of the same name).
  RenderResult RenderFile(std::string_view name, const Value& data, const FuncMap& funcs = {});
  // Renders template text (named `name` in errors).
  RenderResult RenderString(std::string_view text, const Value& data, const FuncMap& funcs = {},
                            std::string_view name = "string");

  // Where a template file would be found; empty when nowhere.
  std::string Resolve(std::string_view name) const;

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace vantry::view
