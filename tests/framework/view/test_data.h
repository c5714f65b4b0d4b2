// Shared fixtures of the template engine tests: a small described record, the
// data map most cases render against, and a helper that renders template text
// and answers the output or "ERROR: <message>".
#pragma once

#include <string>
#include <string_view>

#include "framework/value/record.h"
#include "framework/view/view.h"

namespace vantry::view::testing {

struct Post {
  std::string Title;
  int64_t Views = 0;
  Time CreatedAt;
  std::string secret;  // lower case: never reachable from a template

  static const RecordType& Type();
};

// The data of most cases (see test_data.cpp for the values).
const Value& Data();

// Renders `text` named "t" with `data` on `engine`.
std::string Render(Engine& engine, std::string_view text, const Value& data = Data(),
                   const FuncMap& funcs = {});

}  // namespace vantry::view::testing
