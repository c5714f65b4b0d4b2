// The process-wide configuration store: finding the file, caching its parsed
// tree, noticing changes on disk, and the typed lookups.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "framework/config/config.h"
#include "framework/log/log.h"

namespace vantry::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "config.toml";
// How often a cached tree is checked against the file on disk.
constexpr auto kCheckInterval = std::chrono::seconds(1);
// Names a directory that replaces the default search places.
constexpr const char* kDirVariable = "VANTRY_CONFIG_DIR";

// What identifies one version of the file on disk.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;

  static FileStamp Of(const std::string& path) {
    struct stat st {};
    FileStamp stamp;
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    return stamp;
  }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// One successfully parsed file. Shared read-only by every lookup that took it.
struct Loaded {
  std::string path;
  FileStamp stamp;
  Value tree;
};

std::vector<std::string> DefaultDirs() {
  if (const char* dir = std::getenv(kDirVariable); dir != nullptr && *dir != '\0') return {dir};
  std::vector<std::string> dirs;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (!ec) dirs.push_back(cwd.string());
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) dirs.push_back(exe.parent_path().string());
  return dirs;
}

// The result of one attempt to read the file: a tree, or the log line that
// tells why there is none.
struct Attempt {
  std::shared_ptr<const Loaded> loaded;
  log::Level level = log::Level::Error;
  std::string message;
};

Attempt LoadFrom(const std::vector<std::string>& dirs) {
  Attempt attempt;
  std::vector<std::string> tried;
  std::string found;
  for (const std::string& dir : dirs) {
    for (const fs::path& place :
         {fs::path(dir) / kFileName, fs::path(dir) / "config" / kFileName}) {
      std::error_code ec;
      if (fs::is_regular_file(place, ec)) {
        found = place.string();
        break;
      }
      tried.push_back(place.string());
    }
    if (!found.empty()) break;
  }
  if (found.empty()) {
    std::string places;
    for (const std::string& place : tried) places.append(places.empty() ? "" : ", ").append(place);
    attempt.message = "configuration file \"" + std::string(kFileName) +
                      "\" not found; searched: " + (places.empty() ? "(no directories)" : places);
    return attempt;
  }

  auto loaded = std::make_shared<Loaded>();
  loaded->path = found;
  loaded->stamp = FileStamp::Of(found);  // before reading: a later change is noticed
  std::ifstream in(found, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    attempt.level = log::Level::Critical;
    attempt.message = "configuration file \"" + found + "\" cannot be read";
    return attempt;
  }
  std::string error;
  std::optional<Value> tree = ParseDocument(text.str(), &error);
  if (!tree) {
    attempt.level = log::Level::Critical;
    attempt.message = "configuration file \"" + found + "\" cannot be parsed: " + error;
    return attempt;
  }
  loaded->tree = std::move(*tree);
  attempt.loaded = std::move(loaded);
  return attempt;
}

}  // namespace

struct Store::State {
  std::mutex mutex;
  std::vector<std::string> dirs;  // empty: the default places
  std::shared_ptr<const Loaded> loaded;
  std::chrono::steady_clock::time_point checked;

  // The tree in use, read (again) when none is cached or the file changed.
  // Failures are logged on every call and never cached.
  std::shared_ptr<const Loaded> Current() {
    Attempt attempt;
    {
      std::lock_guard lock(mutex);
      if (loaded) {
        const auto now = std::chrono::steady_clock::now();
        if (now - checked < kCheckInterval) return loaded;
        checked = now;
        if (FileStamp::Of(loaded->path) == loaded->stamp) return loaded;
        loaded.reset();
      }
      attempt = LoadFrom(dirs.empty() ? DefaultDirs() : dirs);
      loaded = attempt.loaded;
      checked = std::chrono::steady_clock::now();
    }
    if (!attempt.loaded) log::Logger::Instance().Write(attempt.level, attempt.message);
    return attempt.loaded;
  }
};

Store& Store::Instance() {
  static Store store;
  return store;
}

Store::Store() : state_(new State) {}

void Store::SetSearchDirs(std::vector<std::string> dirs) {
  std::lock_guard lock(state_->mutex);
  state_->dirs = std::move(dirs);
  state_->loaded.reset();
}

void Store::Reload() {
  std::lock_guard lock(state_->mutex);
  state_->loaded.reset();
}

bool Store::Available() {
  return state_->Current() != nullptr;
}

std::optional<Value> Store::Get(std::string_view key) {
  const auto loaded = state_->Current();
  if (!loaded) return std::nullopt;
  const Value* found = Lookup(loaded->tree, key);
  if (found == nullptr || found->IsNull()) return std::nullopt;
  return *found;
}

std::string Store::String(std::string_view key, std::string_view def) {
  const auto loaded = state_->Current();
  if (!loaded) return "";
  const Value* found = Lookup(loaded->tree, key);
  return (found == nullptr || found->IsNull()) ? std::string(def) : ToText(*found);
}

int64_t Store::Int(std::string_view key, int64_t def) {
  const auto loaded = state_->Current();
  if (!loaded) return 0;
  const Value* found = Lookup(loaded->tree, key);
  return (found == nullptr || found->IsNull()) ? def : ToInt(*found);
}

bool Store::Bool(std::string_view key, bool def) {
  const auto loaded = state_->Current();
  if (!loaded) return false;
  const Value* found = Lookup(loaded->tree, key);
  return (found == nullptr || found->IsNull()) ? def : ToBool(*found);
}

std::vector<std::string> Store::Strings(std::string_view key) {
  const auto loaded = state_->Current();
  if (!loaded) return {};
  const Value* found = Lookup(loaded->tree, key);
  return found == nullptr ? std::vector<std::string>{} : ToStrings(*found);
}

Value Store::Tree() {
  const auto loaded = state_->Current();
  return loaded ? loaded->tree : Value(Map{});
}

std::string Store::FilePath() {
  const auto loaded = state_->Current();
  return loaded ? loaded->path : "";
}

}  // namespace vantry::config
