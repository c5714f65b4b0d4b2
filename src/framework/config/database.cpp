// The `database` section: flat and grouped shapes, connection keys matched
// loosely, "link" as a complete connection text.
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "framework/config/config.h"

namespace vantry::config {
namespace {

// "Max_Idle-Conn Count" → "maxidleconncount".
std::string NormaliseKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '-' || c == '_' || c == '.' || std::isspace(static_cast<unsigned char>(c))) continue;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Seconds of a lifetime: a number of seconds, or a number with a unit
// ("90s", "5m", "1h", "500ms").
int64_t Seconds(const Value& v) {
  if (!v.IsString()) return ToInt(v);
  const std::string& text = v.AsString();
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  const std::string_view unit(end);
  if (end == text.c_str() || !std::isfinite(number)) return 0;
  if (unit.empty() || unit == "s") return static_cast<int64_t>(number);
  if (unit == "ms") return static_cast<int64_t>(number / 1000);
  if (unit == "m") return static_cast<int64_t>(number * 60);
  if (unit == "h") return static_cast<int64_t>(number * 3600);
  return 0;
}

// Fills one field of a connection from an entry of its table; entries that
// name no field are ignored.
void SetField(DatabaseNode& node, const std::string& key, const Value& v) {
  if (key == "host")
    node.Host = ToText(v);
  else if (key == "port")
    node.Port = ToText(v);
  else if (key == "user")
    node.User = ToText(v);
  else if (key == "pass")
    node.Pass = ToText(v);
  else if (key == "name")
    node.Name = ToText(v);
  else if (key == "type")
    node.Type = ToText(v);
  else if (key == "charset")
    node.Charset = ToText(v);
  else if (key == "link" || key == "linkinfo")
    node.LinkInfo = ToText(v);
  else if (key == "role")
    node.Role = ToText(v);
  else if (key == "weight")
    node.Weight = static_cast<int>(ToInt(v));
  else if (key == "debug")
    node.Debug = ToBool(v);
  else if (key == "maxidleconncount")
    node.MaxIdleConnCount = static_cast<int>(ToInt(v));
  else if (key == "maxopenconncount")
    node.MaxOpenConnCount = static_cast<int>(ToInt(v));
  else if (key == "maxconnlifetime")
    node.MaxConnLifetime = Seconds(v);
}

// A link names its type before the first colon ("mysql:…", "sqlite:…"); that
// type fills an empty Type.
void TypeFromLink(DatabaseNode& node) {
  if (node.LinkInfo.empty() || !node.Type.empty()) return;
  const size_t colon = node.LinkInfo.find(':');
  if (colon == 0 || colon == std::string::npos) return;
  for (size_t i = 0; i < colon; ++i) {
    if (node.LinkInfo[i] < 'a' || node.LinkInfo[i] > 'z') return;
  }
  node.Type = node.LinkInfo.substr(0, colon);
}

// The connection made of the scalar entries of a table.
DatabaseNode NodeFrom(const Map& table) {
  DatabaseNode node;
  for (const auto& [key, value] : table) {
    if (value.IsMap() || value.IsList()) continue;
    SetField(node, NormaliseKey(key), value);
  }
  TypeFromLink(node);
  return node;
}

}  // namespace

std::vector<DatabaseNode> DatabaseGroup(const Value& section, std::string_view group) {
  if (!section.IsMap()) return {};
  const Map& entries = section.AsMap();

  if (group == "default") {
    const DatabaseNode flat = NodeFrom(entries);
    // An embedded database file needs no host: type "sqlite" with a name counts too.
    const bool embedded = (flat.Type == "sqlite" || flat.Type == "sqlite3") && !flat.Name.empty();
    if (!flat.Host.empty() || !flat.LinkInfo.empty() || embedded) return {flat};
  }

  const Value* grouped = section.Find(group);
  if (grouped == nullptr) return {};
  if (grouped->IsMap()) return {NodeFrom(grouped->AsMap())};
  std::vector<DatabaseNode> nodes;
  if (grouped->IsList()) {
    for (const Value& element : grouped->AsList()) {
      if (element.IsMap()) nodes.push_back(NodeFrom(element.AsMap()));
    }
  }
  return nodes;
}

}  // namespace vantry::config
