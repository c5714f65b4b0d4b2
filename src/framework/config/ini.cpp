// The INI parser: "[section]" headers (dots nest sections: "[api.appkey]"),
// "name = value" lines, comments starting with ";" or "#". Values stay texts;
// the conversion table gives them their type at lookup.
#include <vector>

#include "framework/config/config.h"

namespace vantry::config {
namespace {

// Blanks leave out the newline, which ParseIni already splits on, but include \r, so lines ending
// in CRLF read like lines ending in LF.
std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\v\f";
  const auto begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kBlanks) - begin + 1);
}

// Strips one pair of matching outer quotes, single or double; a value that opens with one kind and
// closes with the other stays as written.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Splits a section path at every dot and trims each part: " a . b " gives a and b, while "a..b"
// gives an empty middle part that ParseIni rejects.
std::vector<std::string> SplitDots(std::string_view name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = name.find('.', start);
    parts.emplace_back(Trim(name.substr(start, dot == std::string_view::npos ? dot : dot - start)));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

std::optional<Value> ParseIni(std::string_view text, std::string* error) {
  auto fail = [error](size_t line_number, std::string_view what) -> std::optional<Value> {
    if (error != nullptr) *error = "line " + std::to_string(line_number) + ": " + std::string(what);
    return std::nullopt;
  };

  Value root{Map{}};
  Map* section = &root.MutableMap();
  size_t line_number = 0;
  size_t start = 0;
  // Using <= lets a last line with no newline be read; after it start becomes size + 1, which ends
  // the loop.
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        Trim(text.substr(start, end == std::string_view::npos ? end : end - start));
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    ++line_number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    if (line.front() == '[') {
      if (line.back() != ']') return fail(line_number, "a section header must end with \"]\"");
      // Each header walks from the root again, so "[a.b]" then "[c]" gives sibling paths, not
      // nesting; a header that repeats an existing path reuses its table, so the entries of both
      // merge.
      section = &root.MutableMap();
      for (const std::string& part : SplitDots(line.substr(1, line.size() - 2))) {
        if (part.empty()) return fail(line_number, "empty section name");
        auto [it, added] = section->try_emplace(part, Value(Map{}));
        if (!it->second.IsMap()) {
          return fail(line_number, "section \"" + part + "\" was already given as a value");
        }
        section = &it->second.MutableMap();
      }
      continue;
    }

    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(line_number, "expected name = value");
    const std::string name(Trim(line.substr(0, equals)));
    if (name.empty()) return fail(line_number, "a value without a name");
    const auto existing = section->find(name);
    if (existing != section->end() && existing->second.IsMap()) {
      return fail(line_number, "\"" + name + "\" was already given as a section");
    }
    // A name given twice in one section keeps its last value.
    section->insert_or_assign(name, Value(Unquote(Trim(line.substr(equals + 1)))));
  }
  return root;
}

}  // namespace vantry::config
