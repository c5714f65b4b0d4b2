// Recognition of a document's form from its content, and the dispatch to the
// matching parser.
#include <re2/re2.h>

#include <nlohmann/json.hpp>

#include "framework/config/config.h"

namespace vantry::config {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view WithoutBom(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

std::string_view TrimBlankEnds(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const auto begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kBlanks) - begin + 1);
}

// The shapes of the recognition rules. `.` never crosses a line; (?m) lets
// ^ and $ match at every line.
struct Shapes {
  // Opens with a tag on the first line, has content, and closes with a tag.
  RE2 xml{R"(^<.+>[\s\S]+<.+>$)"};
  // name: value
  RE2 yaml_line{R"((?m)^[ \t]*[\w\-]+[ \t]*:[ \t]*.+)"};
  // name = value, possibly after "[", "*" or "]" characters
  RE2 ini_line{R"((?m)^[ \t\[\*\]]*[\w\-]+[ \t]*=[ \t]*.+)"};
  // a line starting with such a name that holds a double quote later on
  RE2 ini_quoted{R"((?m)^[ \t\[\*\]]*[\w\-]+.*")"};
  // name = value
  RE2 toml_line{R"((?m)^[ \t]*[\w\-]+[ \t]*=[ \t]*.+)"};
};

const Shapes& TheShapes() {
  static const Shapes shapes;
  return shapes;
}

}  // namespace

Form DetectForm(std::string_view raw) {
  const std::string_view text = WithoutBom(raw);
  if (nlohmann::json::accept(text)) return Form::Json;
  const Shapes& shapes = TheShapes();
  const re2::StringPiece piece(text.data(), text.size());
  const std::string_view trimmed = TrimBlankEnds(text);
  if (RE2::FullMatch(re2::StringPiece(trimmed.data(), trimmed.size()), shapes.xml)) {
    return Form::Xml;
  }
  if (RE2::PartialMatch(piece, shapes.yaml_line)) return Form::Yaml;
  const auto first_break = text.find('\n');
  if (first_break != std::string_view::npos) {
    const std::string_view after_first = text.substr(first_break + 1);
    if (RE2::PartialMatch(re2::StringPiece(after_first.data(), after_first.size()),
                          shapes.ini_line) &&
        !RE2::PartialMatch(piece, shapes.ini_quoted)) {
      return Form::Ini;
    }
  }
  if (RE2::PartialMatch(piece, shapes.toml_line)) return Form::Toml;
  return Form::Unknown;
}

std::optional<Value> ParseDocument(std::string_view raw, std::string* error) {
  const std::string_view text = WithoutBom(raw);
  switch (DetectForm(text)) {
    case Form::Json:
      return ParseJson(text, error);
    case Form::Yaml:
      return ParseYaml(text, error);
    case Form::Ini:
      return ParseIni(text, error);
    case Form::Toml:
      return ParseToml(text, error);
    case Form::Xml:
      if (error != nullptr) *error = "the content is XML, which is not supported";
      return std::nullopt;
    case Form::Unknown:
      break;
  }
  if (error != nullptr) *error = "the content is none of JSON, XML, YAML, INI or TOML";
  return std::nullopt;
}

}  // namespace vantry::config
