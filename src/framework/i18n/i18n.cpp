/*
 * Finds the first "i18n" directory among the search directories, reads every file with an
 * extension below it, parses each with the configuration parser and collects its top-level entries
 * into one table per language. Files are visited in sorted path order and written with plain
 * assignment, so when two files of one language share a key, the later path wins. A file that
 * cannot be read or parsed is logged and skipped, so the remaining files still load. Translate
 * then applies one language's table to a text, either as a whole-text key or by filling "{#name}"
 * placeholders.
 */
#include "framework/i18n/i18n.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/config/config.h"
#include "framework/log/log.h"

namespace vantry::i18n {

namespace fs = std::filesystem;

namespace {

std::string ExecutableDir() {
  std::error_code ec;
  // On Linux, /proc/self/exe links to the running binary; on any error the result is empty, and
  // DefaultSearchDirs then leaves this entry out.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// Paths of the translation files below `dir`, sorted so that merging is stable.
std::vector<fs::path> TranslationFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && it->path().filename().has_extension()) {
      files.push_back(it->path());
    }
  }
  // Sorting fixes the merge order: Load assigns keys file by file, so a key repeated across files
  // keeps the value from the later path.
  std::sort(files.begin(), files.end());
  return files;
}

std::string LanguageOf(const fs::path& dir, const fs::path& file) {
  const fs::path relative = file.lexically_relative(dir);
  auto first = relative.begin();
  // With two or more components the first is the language: i18n/zh-CN/home.toml gives
  // "zh-CN/home.toml", hence "zh-CN"; i18n/en.toml gives "en.toml", one component, hence the stem
  // "en".
  if (first != relative.end() && std::next(first) != relative.end()) return first->string();
  return file.stem().string();
}

bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  // An empty file still counts as read; only badbit on the input stream makes this fail.
  return !in.bad();
}

bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::vector<std::string> DefaultSearchDirs() {
  std::vector<std::string> dirs;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec) dirs.push_back(cwd.string());
  const std::string exe_dir = ExecutableDir();
  if (!exe_dir.empty()) dirs.push_back(exe_dir);
  return dirs;
}

std::string FindDirectory(const std::vector<std::string>& search_dirs) {
  for (const std::string& dir : search_dirs) {
    const fs::path candidate = fs::path(dir) / "i18n";
    std::error_code ec;
    // The error_code overload turns an unreadable candidate into "not a directory", so the next
    // search directory is tried instead of throwing.
    if (fs::is_directory(candidate, ec)) return candidate.string();
  }
  return {};
}

Languages Load(const std::string& dir) {
  Languages languages;
  if (dir.empty()) return languages;
  for (const fs::path& file : TranslationFiles(dir)) {
    std::string text;
    if (!ReadFile(file, text)) {
      log::Error("i18n: cannot read translation file", file.string());
      continue;
    }
    std::string error;
    const std::optional<Value> tree = config::ParseDocument(text, &error);
    if (!tree || !tree->IsMap()) {
      log::Error("i18n: cannot parse translation file", file.string(),
                 error.empty() ? std::string("not a table of translations") : error);
      continue;
    }
    Table& table = languages[LanguageOf(dir, file)];
    for (const auto& [key, value] : tree->AsMap()) table[key] = config::ToText(value);
  }
  return languages;
}

std::string Translate(std::string_view text, const Table* table) {
  if (table == nullptr) return std::string(text);
  // A whole-text match wins, so a text that is itself a key is never scanned for placeholders.
  if (auto whole = table->find(text); whole != table->end()) return whole->second;

  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find("{#", i);
    if (open == std::string_view::npos) break;
    size_t end = open + 2;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    out.append(text.substr(i, open - i));
    // A name needs at least one character and a closing brace right after it: in "Hi {#name}!"
    // open is 3 and end stops at 9 on '}', while "{#}" and "{#a b}" fail here.
    if (end > open + 2 && end < text.size() && text[end] == '}') {
      auto found = table->find(text.substr(open + 2, end - open - 2));
      if (found != table->end()) {
        out.append(found->second);
      } else {
        // An unknown name is copied with its "{#" and "}", leaving the placeholder as written.
        out.append(text.substr(open, end + 1 - open));
      }
      i = end + 1;
    } else {
      // Not a placeholder: keep "{#" and go on right after it.
      out.append(text.substr(open, 2));
      i = open + 2;
    }
  }
  // Appends the tail after the last placeholder, or the whole text when there was none.
  out.append(text.substr(i));
  return out;
}

}  // namespace vantry::i18n
