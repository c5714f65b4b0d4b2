/*
 * Finds template files on the search paths, keeps each file's parse result in a cache, and runs
 * parsed templates through the executor. The engine's settings live in an immutable Settings
 * object that every change copies and replaces under settings_mu. Each render takes one snapshot
 * at the start and uses it to the end, including for files pulled in by include, so a change made
 * mid-render never mixes old and new settings. The cache is keyed by resolved path and guarded by
 * its own mutex. An entry is reused only while the file's stat stamp and the delimiters still
 * match.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "framework/view/exec.h"
#include "framework/view/format.h"
#include "framework/view/parser.h"
#include "framework/view/view.h"

namespace vantry::view {

namespace {

// Defaults that SetDelimiters falls back to when given an empty delimiter.
constexpr std::string_view kDefaultLeft = "${";
constexpr std::string_view kDefaultRight = "}";

// What identifies one version of a file on disk.
struct FileStamp {
  // Two stamps are equal only when all four fields match. Replacing a file (new inode) and
  // rewriting it in place (new mtime or size) both count as a change.
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtime_ns = 0;
  int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

// Fails for a missing path and for anything that is not a regular file, such as a directory;
// *stamp is left untouched then. The mtime is packed into nanoseconds, e.g. 2 s and 5 ns give
// 2000000005.
bool StatRegularFile(const std::string& path, FileStamp* stamp) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp->dev = st.st_dev;
  stamp->ino = st.st_ino;
  stamp->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp->size = static_cast<int64_t>(st.st_size);
  return true;
}

// Merges each run of slashes into one, e.g. "tpl//a.html" becomes "tpl/a.html", so a directory
// given with a trailing slash still yields the same cache key. "." and ".." are kept as written.
std::string CollapseSlashes(std::string path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

// Empty when /proc/self/exe cannot be read; AddSearchPath ignores an empty directory.
std::string ExecutableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

}  // namespace

// The settings a render works with. Replaced as a whole on every change, so a
// render holds one consistent snapshot without locking.
struct Settings {
  // Lookup order; AddSearchPath keeps out duplicates.
  std::vector<std::string> search_paths;
  std::string left{kDefaultLeft};
  std::string right{kDefaultRight};
  FuncMap funcs;
  Map globals;
  Limits limits;
};

// The delimiters are stored because the same file parsed with other delimiters gives a different
// tree.
struct CacheEntry {
  FileStamp stamp;
  std::string left, right;
  internal::ParseResult parsed;
};

struct Engine::Impl {
  mutable std::mutex settings_mu;
  std::shared_ptr<const Settings> settings = std::make_shared<Settings>();

  std::mutex cache_mu;
  std::unordered_map<std::string, CacheEntry> cache;  // by resolved path

  // Copies the pointer under the lock; the caller's copy keeps that version of the settings alive
  // for as long as it needs it.
  std::shared_ptr<const Settings> Snapshot() const {
    std::lock_guard lock(settings_mu);
    return settings;
  }

  template <class Change>
  void Update(Change&& change) {
    std::lock_guard lock(settings_mu);
    auto next = std::make_shared<Settings>(*settings);
    change(*next);
    settings = std::move(next);
  }

  // Where `name` is found, with the file's stamp; empty when nowhere.
  static std::string Find(const Settings& s, std::string_view name, FileStamp* stamp) {
    if (name.empty()) return {};
    // An absolute name skips the search paths.
    if (name.front() == '/') {
      std::string path = CollapseSlashes(std::string(name));
      return StatRegularFile(path, stamp) ? path : std::string();
    }
    // Each directory is tried as DIR/name and then DIR/template/name before moving on. With paths
    // [".", "/opt/app"] and "a.html", the order is ./a.html, ./template/a.html, /opt/app/a.html,
    // /opt/app/template/a.html.
    for (const std::string& dir : s.search_paths) {
      for (std::string_view middle : {"/", "/template/"}) {
        std::string path = CollapseSlashes(dir + std::string(middle) + std::string(name));
        if (StatRegularFile(path, stamp)) return path;
      }
    }
    return {};
  }

  static std::string NotFound(const Settings& s, std::string_view name) {
    std::string dirs;
    for (const std::string& dir : s.search_paths) {
      if (!dirs.empty()) dirs += ", ";
      std::error_code ec;
      // "." is shown as the absolute current directory so the message tells where the search
      // actually looked.
      dirs += dir == "." ? std::filesystem::current_path(ec).string() : dir;
    }
    return "template file " + internal::GoQuote(name) + " not found in the search paths [" + dirs +
           "] (each tried as DIR/name and DIR/template/name)";
  }

  // The parsed file at `path`, parsed again when the file changed on disk.
  internal::ParseResult Load(const Settings& s, const std::string& path, std::string_view name,
                             const FileStamp& stamp) {
    {
      // A hit needs the same stamp and the same delimiters; the parse result is returned by value,
      // so its set pointer is shared with the entry.
      std::lock_guard lock(cache_mu);
      auto it = cache.find(path);
      if (it != cache.end() && it->second.stamp == stamp && it->second.left == s.left &&
          it->second.right == s.right)
        return it->second.parsed;
    }
    // Read and parse outside the lock, so a slow file does not hold up other renders. Two threads
    // loading the same changed file may both parse it; the later store wins.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened ends here; this error is not cached.
    if (!in) {
      return internal::ParseResult{
          nullptr, "template: " + std::string(name) + ": cannot read the file " + path};
    }
    auto source = std::make_shared<const std::string>(std::move(text).str());
    // The stamp was taken by Find before reading. If the file changes in between, the next Find
    // sees a newer stamp and parses again.
    internal::ParseResult parsed = internal::Parse(name, source, s.left, s.right);
    std::lock_guard lock(cache_mu);
    // Failed parses are cached too, so a broken file is not parsed again until it changes.
    cache[path] = CacheEntry{stamp, s.left, s.right, parsed};
    return parsed;
  }

  RenderResult Render(const std::shared_ptr<const Settings>& s, const internal::TemplateSet& set,
                      const Value& data, const FuncMap& funcs) {
    // The env points into the snapshot, which stays alive for the whole render because `s` is held
    // here and copied into the loader.
    internal::RenderEnv env;
    env.render_funcs = &funcs;
    env.registered_funcs = &s->funcs;
    env.globals = &s->globals;
    env.limits = s->limits;
    // Includes resolve and load through the same snapshot as the top-level template.
    env.load = [this, s](std::string_view name, std::string* error, bool* not_found) {
      FileStamp stamp;
      std::string path = Find(*s, name, &stamp);
      if (path.empty()) {
        *not_found = true;
        *error = NotFound(*s, name);
        return std::shared_ptr<const internal::TemplateSet>();
      }
      internal::ParseResult parsed = Load(*s, path, name, stamp);
      if (!parsed.set) *error = parsed.error;
      return parsed.set;
    };
    RenderResult result;
    std::string error;
    if (internal::Execute(set, data, env, 0, &result.output, &error)) {
      result.ok = true;
    } else {
      // Partial output is dropped on failure. not_found is set only when an include could not find
      // its file.
      result.output.clear();
      result.not_found = env.missing_file;
      result.error = std::move(error);
    }
    return result;
  }
};

Engine& Engine::Instance() {
  // Built once on first use and never destroyed, searching the working directory first and then
  // the executable's directory.
  static Engine* engine = [] {
    auto* e = new Engine;
    e->AddSearchPath(".");
    e->AddSearchPath(ExecutableDirectory());
    return e;
  }();
  return *engine;
}

Engine::Engine() : impl_(new Impl) {}
Engine::~Engine() {
  delete impl_;
}

void Engine::AddSearchPath(std::string_view dir) {
  if (dir.empty()) return;
  impl_->Update([&](Settings& s) {
    for (const auto& existing : s.search_paths)
      if (existing == dir) return;
    s.search_paths.emplace_back(dir);
  });
}

const std::vector<std::string>& Engine::SearchPaths() const {
  return impl_->Snapshot()->search_paths;
}

void Engine::SetDelimiters(std::string_view left, std::string_view right) {
  impl_->Update([&](Settings& s) {
    // Changing delimiters makes every cache entry miss on its next load, since entries compare
    // them.
    s.left = left.empty() ? std::string(kDefaultLeft) : std::string(left);
    s.right = right.empty() ? std::string(kDefaultRight) : std::string(right);
  });
}

void Engine::AddFunc(std::string_view name, Function fn) {
  // A later registration under the same name replaces the earlier one.
  impl_->Update([&](Settings& s) { s.funcs.insert_or_assign(std::string(name), std::move(fn)); });
}

void Engine::SetGlobal(std::string_view name, Value value) {
  impl_->Update(
      [&](Settings& s) { s.globals.insert_or_assign(std::string(name), std::move(value)); });
}

void Engine::SetLimits(const Limits& limits) {
  impl_->Update([&](Settings& s) { s.limits = limits; });
}

// A missing top-level file sets not_found; a file that cannot be read or parsed only sets error.
RenderResult Engine::RenderFile(std::string_view name, const Value& data, const FuncMap& funcs) {
  std::shared_ptr<const Settings> s = impl_->Snapshot();
  FileStamp stamp;
  std::string path = Impl::Find(*s, name, &stamp);
  if (path.empty()) {
    RenderResult result;
    result.not_found = true;
    result.error = Impl::NotFound(*s, name);
    return result;
  }
  internal::ParseResult parsed = impl_->Load(*s, path, name, stamp);
  if (!parsed.set) {
    RenderResult result;
    result.error = std::move(parsed.error);
    return result;
  }
  return impl_->Render(s, *parsed.set, data, funcs);
}

// The text is parsed on every call and not cached; includes inside it still load files through the
// cache.
RenderResult Engine::RenderString(std::string_view text, const Value& data, const FuncMap& funcs,
                                  std::string_view name) {
  std::shared_ptr<const Settings> s = impl_->Snapshot();
  auto source = std::make_shared<const std::string>(text);
  internal::ParseResult parsed = internal::Parse(name, source, s->left, s->right);
  if (!parsed.set) {
    RenderResult result;
    result.error = std::move(parsed.error);
    return result;
  }
  return impl_->Render(s, *parsed.set, data, funcs);
}

// Empty when the name is found nowhere.
std::string Engine::Resolve(std::string_view name) const {
  FileStamp stamp;
  return Impl::Find(*impl_->Snapshot(), name, &stamp);
}

}  // namespace vantry::view
