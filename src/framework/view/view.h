// The template engine: text templates with "${" "}" actions in the language of
// docs/template-language.md, rendered over Values.
//
// Template files are looked up by relative name in the search directories, in
// order (for each directory D: D/name, then D/template/name); each file is parsed
// once and parsed again when it changes on disk. Functions and global variables
// are registered before serving; rendering is safe for concurrent use (per-render
// state lives outside the parsed templates). Output is never HTML-escaped.
//
// Details of the contract:
// - Names: doubled slashes in D/name count as one; an absolute name is used as
//   it is. The process-wide engine starts with the working directory and the
//   executable's directory; Engine() starts with none.
// - Functions are found per render in this order: the render's FuncMap, the
//   registered functions (AddFunc), the built-in ones. A parsed file is cached
//   without binding its function names; every render first checks that it
//   knows each name the template uses, and fails with the parse error
//   "template: NAME:LINE: function "x" not defined" otherwise, whether or not
//   the call would be reached. So a per-render function (themepath,
//   link2detail) needs no placeholder, and a cached template never goes stale
//   when the functions change.
// - Globals (SetGlobal) are laid over the data when it is a map (or nil, which
//   renders as an empty map), also for the data an include passes on.
// - `include name [data]` renders another file with its own defines and
//   variables; its errors fail the whole render. Defines are visible only
//   within the text that holds them.
// - A failing render writes nothing: RenderResult.output stays empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/value/value.h"

namespace vantry::view {

using FuncMap = std::map<std::string, Function, std::less<>>;

struct RenderResult {
  bool ok = false;
  bool not_found = false;  // the template file (or one it includes) was not found anywhere
  std::string output;      // empty unless ok: a failing template writes nothing
  std::string error;       // "template: NAME:LINE: …" or the not-found text
};

// What one render may use before it is stopped with an error: the nesting of
// template and include calls, the bytes it writes (also the size of any one
// function result), and its range iterations plus template and include calls.
struct Limits {
  int max_depth = 1000;
  size_t max_output_bytes = size_t{64} << 20;
  uint64_t max_steps = 1'000'000;
};

class Engine {
 public:
  // The process-wide engine.
  static Engine& Instance();
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Appends a directory to the search path (empty and repeated ones are ignored).
  void AddSearchPath(std::string_view dir);
  // The directories in order; valid until the next change of the engine.
  const std::vector<std::string>& SearchPaths() const;
  // Empty texts restore the defaults "${" and "}".
  void SetDelimiters(std::string_view left, std::string_view right);
  void AddFunc(std::string_view name, Function fn);
  // Global variables win over the data of every render.
  void SetGlobal(std::string_view name, Value value);
  void SetLimits(const Limits& limits);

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
