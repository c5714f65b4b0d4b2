#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "framework/i18n/i18n.h"

namespace vantry::i18n {

namespace fs = std::filesystem;

namespace {

// What the directory looks like without reading any file: every path below
// it with its size and modification time. Equal fingerprints mean nothing to
// reload. A missing directory has the empty fingerprint.
std::string Fingerprint(const std::string& dir) {
  if (dir.empty()) return {};
  std::string out = dir;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code stat_ec;
    const auto mtime = it->last_write_time(stat_ec).time_since_epoch().count();
    const auto size = it->is_regular_file(stat_ec) ? it->file_size(stat_ec) : 0;
    out += '\n';
    out += it->path().string();
    out += '\t' + std::to_string(mtime) + '\t' + std::to_string(size);
  }
  return out;
}

}  // namespace

Catalog& Catalog::Instance() {
  static Catalog catalog;
  return catalog;
}

Catalog::Catalog(std::chrono::milliseconds page_recheck)
    : page_recheck_(page_recheck), search_dirs_(DefaultSearchDirs()) {}

Catalog::~Catalog() {
  DropWatch();
}

void Catalog::SetSearchDirs(std::vector<std::string> dirs) {
  std::lock_guard lock(mu_);
  search_dirs_ = std::move(dirs);
  loaded_ = false;
  languages_.reset();
  fingerprint_.clear();
  DropWatch();
}

void Catalog::DropWatch() {
  if (watch_fd_ >= 0) ::close(watch_fd_);
  watch_fd_ = -1;
  watched_dir_.clear();
}

void Catalog::ArmWatch(const std::string& dir) {
  DropWatch();
  if (dir.empty()) return;
  watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd_ < 0) return;
  constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  bool complete = ::inotify_add_watch(watch_fd_, dir.c_str(), kMask) >= 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; complete && !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec))
      complete = ::inotify_add_watch(watch_fd_, it->path().c_str(), kMask) >= 0;
  }
  if (!complete || ec) {
    DropWatch();  // out of watches: fall back to checking the tree on every call
    return;
  }
  watched_dir_ = dir;
}

bool Catalog::WatchSaysUnchanged(const std::string& dir) {
  if (watch_fd_ < 0 || dir != watched_dir_) return false;
  alignas(inotify_event) char buf[4096];
  const ssize_t n = ::read(watch_fd_, buf, sizeof buf);
  if (n < 0 && errno == EAGAIN) return true;
  return false;  // events (or a failing watch): look at the tree and arm anew
}

std::shared_ptr<const Languages> Catalog::Current(bool check_now) {
  std::lock_guard lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  if (loaded_ && !check_now && now - last_check_ < page_recheck_) return languages_;
  last_check_ = now;
  const std::string dir = FindDirectory(search_dirs_);
  if (loaded_ && WatchSaysUnchanged(dir)) return languages_;
  // The watch is armed before the tree is looked at, so an edit made while
  // it is being read is reported by the next call.
  ArmWatch(dir);
  std::string fingerprint = Fingerprint(dir);
  if (!loaded_ || fingerprint != fingerprint_) {
    languages_ = std::make_shared<const Languages>(Load(dir));
    fingerprint_ = std::move(fingerprint);
    loaded_ = true;
  }
  return languages_;
}

std::string Catalog::Translate(std::string_view text, std::string_view language) {
  const auto languages = Current(/*check_now=*/true);
  auto it = languages->find(language);
  return i18n::Translate(text, it == languages->end() ? nullptr : &it->second);
}

std::string Catalog::TranslatePage(std::string_view text, std::string_view language) {
  const auto languages = Current(/*check_now=*/false);
  auto it = languages->find(language);
  return i18n::Translate(text, it == languages->end() ? nullptr : &it->second);
}

}  // namespace vantry::i18n
