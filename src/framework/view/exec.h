// The executor: runs a parsed TemplateSet over a data Value and writes the
// output text.
//
// All state of a run (the writer, the variable stack, the template depth, the
// budgets) lives here, outside the parsed trees, so one parsed template serves
// any number of threads at once. A run fails as a whole: on error the caller
// discards the partial output. Limits (see view.h) keep a hostile template
// from taking the process down: a cap on the nesting of template and include
// calls, on the bytes a render writes, and on its range iterations plus
// template calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/value/value.h"
#include "framework/view/node.h"
#include "framework/view/view.h"

namespace vantry::view::internal {

// What a render shares with the includes it makes.
struct RenderEnv {
  const FuncMap* render_funcs = nullptr;      // per render; win over the registered ones
  const FuncMap* registered_funcs = nullptr;  // the engine's
  const Map* globals = nullptr;               // win over the data's keys
  Limits limits;
  // Finds and parses a template file for include. On failure returns null and
  // sets `error`; `not_found` tells a missing file from a broken one.
  std::function<std::shared_ptr<const TemplateSet>(std::string_view name, std::string* error,
                                                   bool* not_found)>
      load;
  bool missing_file = false;  // an include named a file that is nowhere
  size_t output_bytes = 0;    // written so far, includes counted too
  uint64_t steps = 0;         // range iterations and template calls so far
};

// Runs the main tree of `set` with `data` as ".", appending to `out`.
// `depth` is the nesting of includes that led here (0 for a page). Returns
// false with `error` set when the template cannot run or fails.
bool Execute(const TemplateSet& set, const Value& data, RenderEnv& env, int depth, std::string* out,
             std::string* error);

}  // namespace vantry::view::internal
