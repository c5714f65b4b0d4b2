// Local Markdown content: front matter (YAML or TOML) into a ContentHeader,
// the summary split into a ContentBody, and one directory of the album tree.
#include "service/localservice.h"

#include <re2/re2.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "framework/config/config.h"
#include "framework/log/log.h"
#include "models/doc_html.h"
#include "utility/utility.h"

namespace vantry::service {

namespace fs = std::filesystem;

namespace {

// A run of three or more '-'/'+' and a line end, the shortest text, and such a
// run again with its line end.
const RE2& FrontMatter() {
  static const RE2 re(R"([-\+]{3,}\n[\S\s]*?[-\+]{3,}\n)");
  return re;
}

// Everything up to the last summary marker.
const RE2& MoreMarker() {
  static const RE2 re(R"(([\s\S]*)<!--more-->)");
  return re;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsScalar(const Value& v) {
  return v.IsString() || v.IsNumber() || v.IsBool();
}

// The value `v` converted to what a field of type `type_name` holds, or an
// error text. Null leaves the field as it is (nullopt without error).
std::optional<Value> ConvertForField(const FieldDesc& field, const Value& v, std::string& error) {
  if (v.IsNull()) return std::nullopt;
  const std::string& type = field.type_name;
  if (type == "string") {
    if (IsScalar(v)) return Value(config::ToText(v));
  } else if (type == "[]string") {
    // A single value counts as a list of one, as configuration lists do.
    if (IsScalar(v)) return Value(List{Value(config::ToText(v))});
    if (v.IsList()) {
      List texts;
      bool all_scalars = true;
      for (const Value& e : v.AsList()) {
        all_scalars &= IsScalar(e);
        texts.push_back(Value(config::ToText(e)));
      }
      if (all_scalars) return Value(std::move(texts));
    }
  } else if (type == "bool") {
    if (v.IsBool()) return v;
  } else if (type == "int") {
    if (v.IsInt()) return v;
    if (v.IsFloat() && v.AsFloat() == static_cast<double>(static_cast<int64_t>(v.AsFloat())))
      return Value(static_cast<int64_t>(v.AsFloat()));
  }
  error = "cannot decode " + std::string(v.KindName()) + " into field " + field.name + " (" + type +
          ")";
  return std::nullopt;
}

// Decodes the entries of `tree` into `header` through the record description.
// `key_of` answers whether a document key names a field. Answers the errors met;
// the fields that converted are filled either way.
template <class KeyMatch>
std::vector<std::string> DecodeHeader(const Value& tree, models::ContentHeader& header,
                                      KeyMatch matches) {
  std::vector<std::string> errors;
  if (!tree.IsMap()) {
    errors.push_back("front matter is not a table of keys (" + std::string(tree.KindName()) + ")");
    return errors;
  }
  for (const FieldDesc& field : models::ContentHeader::Type().fields()) {
    const Value* found = nullptr;
    for (const auto& [key, value] : tree.AsMap()) {
      if (matches(key, field.name)) {
        found = &value;
        if (key == field.name) break;  // an exact spelling wins over other cases
      }
    }
    if (found == nullptr) continue;
    std::string error;
    if (std::optional<Value> converted = ConvertForField(field, *found, error)) {
      field.set(&header, *converted);
    } else if (!error.empty()) {
      errors.push_back(std::move(error));
    }
  }
  return errors;
}

void DecodeYaml(std::string_view block, models::ContentHeader& header) {
  std::string error;
  const std::optional<Value> tree = config::ParseYaml(block, &error);
  if (!tree) {
    log::Error(error);
    return;
  }
  // YAML keys are the lower-cased field names.
  for (const std::string& e : DecodeHeader(
           *tree, header,
           [](const std::string&key, const std::string&name) { return key == Lower(name); })) {
    log::Error(e);
  }
}

void DecodeToml(std::string_view block, models::ContentHeader& header) {
  const std::optional<Value> tree = config::ParseToml(utility::StripFrontMatterDelimiters(block));
  if (!tree) return;
  models::ContentHeader decoded;
  // TOML keys are the field names in any case; any error leaves the header empty.
  const auto errors = DecodeHeader(
      *tree, decoded,
      [](const std::string& key, const std::string& name) { return Lower(key) == Lower(name); });
  if (errors.empty()) header = std::move(decoded);
}

bool HasDotDotSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool IsWithin(const fs::path& inner, const fs::path& root) {
  auto r = root.begin(), i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (i == inner.end() || *i != *r) return false;
  }
  return true;
}

// The album path as a safe relative path, or an error text. The router has
// already decoded any escaped form.
std::string CheckAlbumPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return "path contains a NUL byte";
  if (path.starts_with('/')) return "path is absolute";
  if (HasDotDotSegment(path)) return "path contains a \"..\" segment";
  return {};
}

}  // namespace

models::ContentHeader LocalService::HandleHeader(std::string_view content) const {
  models::ContentHeader header;
  re2::StringPiece block;
  if (!FrontMatter().Match(content, 0, content.size(), RE2::UNANCHORED, &block, 1)) return header;
  const std::string format = config::String("setting.metaDataFormat");
  if (format == "yaml") {
    DecodeYaml(block, header);
  } else if (format == "toml") {
    DecodeToml(block, header);
  }
  header.Head = std::string(block);
  return header;
}

models::ContentBody LocalService::HandleBody(std::string_view content) const {
  models::ContentBody body;
  body.Content = std::string(content);
  RE2::GlobalReplace(&body.Content, FrontMatter(), "");
  re2::StringPiece summary;
  if (RE2::PartialMatch(body.Content, MoreMarker(), &summary)) {
    body.Summary = std::string(summary);
    body.More = true;
  }
  return body;
}

std::string LocalService::Md2Html(std::string_view markdown) const {
  return models::MarkdownWithHeadingAnchors(markdown);
}

AlbumListing LocalService::SearchAlbum(std::string_view path) const {
  AlbumListing result;
  result.dirs.push_back("Root");
  const std::string root = config::String("setting.albumPath");
  if (root.empty()) {
    log::Error("album: setting.albumPath is not set");
    return result;
  }
  while (path.ends_with('/')) path.remove_suffix(1);

  std::string dir = root;
  if (!path.empty() && Lower(path) != "root") {
    if (const std::string problem = CheckAlbumPath(path); !problem.empty()) {
      log::Error("album: not listed:", problem, std::string(path));
      return result;
    }
    dir = root + "/" + std::string(path);
  }

  // A symbolic link inside the tree must not lead the listing out of it.
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  const fs::path real_dir = ec ? fs::path() : fs::canonical(dir, ec);
  if (ec) {
    log::Error("album: cannot read directory", dir, ec.message());
    return result;
  }
  if (!IsWithin(real_dir, real_root)) {
    log::Error("album: not listed: directory lies outside the album root", dir);
    return result;
  }

  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    log::Error("album: cannot read directory", dir, ec.message());
    return result;
  }
  std::sort(names.begin(), names.end());

  const std::string prefix = root + "/";
  for (const std::string& name : names) {
    const std::string entry = dir + "/" + name;
    const std::string relative = entry.starts_with(prefix) ? entry.substr(prefix.size()) : entry;
    std::error_code stat_ec;
    if (fs::is_directory(entry, stat_ec)) {
      result.dirs.push_back(relative);
    } else if (fs::exists(entry, stat_ec) && utility::IsImage(entry)) {
      result.files.push_back(relative);
    }
  }
  return result;
}

}  // namespace vantry::service
