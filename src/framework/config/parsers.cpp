// The JSON, YAML and TOML parsers, each turning a document into a Value tree.
#include <yaml-cpp/yaml.h>

#include <toml++/toml.h>
#include <cmath>
#include <limits>
#include <sstream>

#include "framework/config/config.h"
#include "framework/value/json.h"

namespace vantry::config {
namespace {

// --- YAML ---------------------------------------------------------------

bool IsYamlNull(const std::string& s) {
  // Only these five spellings and the empty text count as null; other casings such as "nULL" stay
  // texts.
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> YamlBool(const std::string& s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// Accepts an optional sign, then decimal digits, 0x hex or 0o octal: "-0x1F" gives -31 and "0o17"
// gives 15; any other character, such as an underscore or a fraction, makes the text not an
// integer.
std::optional<int64_t> YamlInt(const std::string& s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  int base = 10;
  if (body.starts_with("0x")) {
    base = 16;
    body.remove_prefix(2);
  } else if (body.starts_with("0o")) {
    base = 8;
    body.remove_prefix(2);
  }
  if (body.empty()) return std::nullopt;
  for (char c : body) {
    const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                               : (c >= '0' && c < static_cast<char>('0' + base));
    if (!ok) return std::nullopt;
  }
  // errno is cleared first so that ERANGE can only come from this strtoll; a number beyond the
  // range of long long is then not an integer, and YamlScalar goes on to try it as a float.
  errno = 0;
  const std::string digits(body);
  const long long value = std::strtoll(digits.c_str(), nullptr, base);
  if (errno == ERANGE) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> YamlFloat(const std::string& s) {
  // Infinity and NaN are recognised only in these listed spellings, before the character check
  // below would reject them.
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf") {
    return std::numeric_limits<double>::infinity();
  }
  if (s == "-.inf" || s == "-.Inf" || s == "-.INF") return -std::numeric_limits<double>::infinity();
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // Plain decimal forms only: digits with an optional fraction and exponent.
  bool digit = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // strtod must consume the whole text, so a mix such as "1.2.3" or "1e" is rejected.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return d;
}

// A plain scalar takes the type its text spells (YAML core schema); quoted
// scalars and scalars tagged !!str stay texts.
Value YamlScalar(const YAML::Node& node) {
  const std::string& text = node.Scalar();
  const std::string& tag = node.Tag();
  if (tag == "!" || tag == "tag:yaml.org,2002:str") return Value(text);
  // The order of checks decides overlaps: null first, then bool, integer and float, so "10"
  // becomes an integer and "1.5" a double.
  if (IsYamlNull(text)) return Value();
  if (auto b = YamlBool(text)) return Value(*b);
  if (auto i = YamlInt(text)) return Value(*i);
  if (auto d = YamlFloat(text)) return Value(*d);
  return Value(text);
}

Value FromYaml(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      return YamlScalar(node);
    case YAML::NodeType::Sequence: {
      List list;
      list.reserve(node.size());
      for (const auto& element : node) list.push_back(FromYaml(element));
      return Value(std::move(list));
    }
    case YAML::NodeType::Map: {
      Map map;
      for (const auto& entry : node) {
        // A key that is itself a sequence or map becomes its YAML dump; when two keys give the
        // same text, the later entry replaces the earlier.
        const std::string key =
            entry.first.IsScalar() ? entry.first.Scalar() : YAML::Dump(entry.first);
        map.insert_or_assign(key, FromYaml(entry.second));
      }
      return Value(std::move(map));
    }
    // Null and undefined nodes become the null Value.
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      break;
  }
  return Value();
}

// --- TOML ---------------------------------------------------------------

Value FromToml(const toml::node& node) {
  if (const auto* table = node.as_table()) {
    Map map;
    // TOML forbids repeated keys, so emplace does not meet a key already taken.
    for (const auto& [key, child] : *table) map.emplace(std::string(key.str()), FromToml(child));
    return Value(std::move(map));
  }
  if (const auto* array = node.as_array()) {
    List list;
    list.reserve(array->size());
    for (const auto& child : *array) list.push_back(FromToml(child));
    return Value(std::move(list));
  }
  if (const auto* s = node.as_string()) return Value(s->get());
  if (const auto* i = node.as_integer()) return Value(i->get());
  if (const auto* d = node.as_floating_point()) return Value(d->get());
  if (const auto* b = node.as_boolean()) return Value(b->get());
  // Dates and times keep their TOML spelling as text.
  std::ostringstream out;
  // visit hands over the leaf as its concrete node type, and streaming it writes the TOML text of
  // the date, time or date-time.
  node.visit([&out](const auto& leaf) { out << leaf; });
  return Value(out.str());
}

}  // namespace

std::optional<Value> ParseJson(std::string_view text, std::string* error) {
  return json::Decode(text, error);
}

std::optional<Value> ParseYaml(std::string_view text, std::string* error) {
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    Value tree = FromYaml(root);
    // An empty document, or one holding only null, loads as a null node; it becomes an empty table
    // so callers receive a map in that case.
    if (tree.IsNull()) tree = Value(Map{});
    return tree;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return std::nullopt;
  }
}

std::optional<Value> ParseToml(std::string_view text, std::string* error) {
  try {
    const toml::table table = toml::parse(text);
    return FromToml(table);
  } catch (const toml::parse_error& e) {
    if (error != nullptr) {
      // The error text carries the 1-based line and column where toml++ found the problem.
      const auto& where = e.source().begin;
      *error = "line " + std::to_string(where.line) + ", column " + std::to_string(where.column) +
               ": " + std::string(e.description());
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace vantry::config
