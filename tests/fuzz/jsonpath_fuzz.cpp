// The JSON reader of Yuque answers: decoding, the dotted-path lookup with its
// conversions, encoding back, and the Yuque timestamp rule.
//
// An input is a dotted path on the first line and a JSON text after it; the
// path line is also read as a timestamp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/value/json.h"
#include "framework/value/time.h"
#include "utility/jsonpath.h"
#include "utility/yuquetime.h"

namespace {

using namespace vantry;

void CheckTime(const Time& t) {
  if (!t.valid) return;
  if (t.nanos < 0 || t.nanos > 999'999'999) abort();
  const Time::Fields f = t.Breakdown();
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 ||
      f.second > 60)
    abort();
  (void)t.ToString();
  (void)t.Format("Y-m-d\\TH:i:sP D, d M Y N S z W t L U u c r");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Asia/Shanghai", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t line_end = text.find('\n');
  std::string_view path = text.substr(0, line_end);
  std::string_view body = line_end == std::string_view::npos ? "" : text.substr(line_end + 1);

  CheckTime(utility::ParseYuqueTime(path));
  CheckTime(Time::ParseLocal(path));

  std::string error;
  std::optional<Value> root = json::Decode(body, &error);
  if (!root) {
    if (error.empty()) abort();
    return 0;
  }
  (void)json::Path(*root, path);
  (void)utility::PathString(*root, path);
  (void)utility::PathInt(*root, path);
  CheckTime(utility::PathTime(*root, path));
  (void)utility::PathCount(*root, path);
  (void)utility::JsonText(*root);
  (void)utility::JsonInt(*root);

  // What is encoded decodes again, and after one round the text is stable (a
  // float -0 is written "-0" and reads back as the integer 0).
  const std::string encoded = json::Encode(*root);
  std::optional<Value> again = json::Decode(encoded, &error);
  if (!again) abort();
  const std::string normal = json::Encode(*again);
  std::optional<Value> third = json::Decode(normal, &error);
  if (!third || json::Encode(*third) != normal) abort();
  json::EncodeOptions pretty;
  pretty.indent = 2;
  pretty.escape_html = false;
  (void)json::Encode(*root, pretty);
  return 0;
}
