/*
 * Finds and serves files below ordered roots. Find matches each root's prefix case-insensitively,
 * and FindUnder builds a relative path that refuses "..". ResolveBeneath then resolves it with
 * openat2 confined below the root's descriptor, or else with realpath and a prefix check. Serve
 * answers If-None-Match and If-Modified-Since with 304, and reads files up to a size limit through
 * a FileCache shared under a mutex. It also sniffs the type when the extension gives none, and
 * honours a single byte range.
 */
#include "framework/http/static_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/http/content_type.h"
#include "framework/http/path_util.h"

namespace vantry::http::detail {
namespace {

int64_t ModifiedNanos(const struct stat& info) {
  // Nanoseconds are kept so a change within the same second still misses the cache.
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::optional<std::string> RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

// The comparison works on whole path components: with root "/srv/www", "/srv/www/a" is inside but
// "/srv/wwwx" is not.
bool IsInside(std::string_view path, std::string_view root) {
  if (root == "/") return true;
  return path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The tag is built from the modification second and the size, so a same-size rewrite within one
// second keeps the old tag.
std::string EntityTag(const struct stat& info) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "\"%llx-%llx\"",
                static_cast<unsigned long long>(info.st_mtim.tv_sec),
                static_cast<unsigned long long>(info.st_size));
  return buffer;
}

// Whether an If-None-Match list ("*", or tags separated by commas, weak or not)
// holds the tag.
bool EntityTagListed(std::string_view list, std::string_view tag) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item == "*") return true;
    // The weak marker is dropped, so W/"5f-10" matches the tag "5f-10".
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == tag) return true;
  }
  return false;
}

struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

enum class RangeResult { Ignore, Satisfiable, Unsatisfiable };

// One "bytes=" range of a file of `size` bytes. Several ranges and forms that
// cannot be read are ignored (the whole file is sent).
RangeResult ParseRange(std::string_view header, uint64_t size, ByteRange& range) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return RangeResult::Ignore;
  std::string_view spec = header.substr(kUnit.size());
  // Several ranges, such as "bytes=0-1,5-9", are ignored and the whole file is sent.
  if (spec.find(',') != std::string_view::npos) return RangeResult::Ignore;
  while (!spec.empty() && spec.front() == ' ') spec.remove_prefix(1);
  while (!spec.empty() && spec.back() == ' ') spec.remove_suffix(1);
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeResult::Ignore;
  auto read_number = [](std::string_view digits, uint64_t& out) {
    // At most 19 digits, because 9999999999999999999 still fits in uint64_t, so the value cannot
    // overflow.
    if (digits.empty() || digits.size() > 19) return false;
    out = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  };
  std::string_view first = spec.substr(0, dash);
  std::string_view last = spec.substr(dash + 1);
  uint64_t start = 0, end = 0;
  if (first.empty()) {  // "-500": the last 500 bytes
    uint64_t suffix = 0;
    if (!read_number(last, suffix)) return RangeResult::Ignore;
    if (suffix == 0 || size == 0) return RangeResult::Unsatisfiable;
    // For a 1000-byte file, "-500" gives bytes 500–999, and "-2000" starts at 0.
    start = suffix >= size ? 0 : size - suffix;
    end = size - 1;
  } else {
    if (!read_number(first, start)) return RangeResult::Ignore;
    if (last.empty()) {
      // An open range like "100-" runs to the last byte; an empty file gives end 0, and the start
      // check below then answers Unsatisfiable.
      end = size == 0 ? 0 : size - 1;
    } else {
      if (!read_number(last, end) || end < start) return RangeResult::Ignore;
      // An end past the file is clamped: with size 1000, "900-5000" becomes 900–999, length 100.
      if (end >= size) end = size - 1;
    }
    // A start at or past the end, for example "1000-" on a 1000-byte file, means 416.
    if (start >= size) return RangeResult::Unsatisfiable;
  }
  range.offset = start;
  range.length = end - start + 1;
  return RangeResult::Satisfiable;
}

}  // namespace

std::shared_ptr<const std::string> FileCache::Get(const std::string& path,
                                                  const struct stat& info) {
  const int64_t mtime = ModifiedNanos(info);
  const auto size = static_cast<uint64_t>(info.st_size);
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    // A hit needs both the nanosecond modification time and the size to match the caller's stat.
    if (it != entries_.end() && it->second.mtime_ns == mtime && it->second.size == size)
      return it->second.contents;
  }
  // The lock is not held while reading, so two misses may read the same file at once; the later
  // store wins.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto contents = std::make_shared<std::string>(size, '\0');
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, contents->data() + done, size - done);
    // An interrupted read is retried, while an error or an early end of file stops the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done != size) return nullptr;  // the file changed while being read
  std::lock_guard lock(mutex_);
  // operator[] adds a zero-size entry for a new path, so the subtraction only removes the bytes of
  // a replaced entry.
  auto& entry = entries_[path];
  total_bytes_ -= entry.size;
  // Once the total would pass kMaxTotalBytes, every entry is dropped before the new one is stored.
  if (total_bytes_ + size > kMaxTotalBytes) {
    // Rarely reached on a blog; starting over keeps the bookkeeping trivial.
    entries_.clear();
    total_bytes_ = 0;
  }
  entries_[path] = Entry{mtime, size, contents};
  total_bytes_ += size;
  return contents;
}

StaticFiles::StaticFiles(std::vector<StaticRoot> roots, std::vector<std::string> index_files)
    : roots_(std::move(roots)), index_files_(std::move(index_files)) {
  // A directory that cannot be opened leaves fd at -1, and ResolveBeneath then resolves its paths
  // by hand.
  for (auto& root : roots_)
    root.fd = ::open(root.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

StaticFiles::~StaticFiles() {
  for (const auto& root : roots_)
    if (root.fd >= 0) ::close(root.fd);
}

StaticLookup StaticFiles::Find(std::string_view path) const {
  for (const auto& root : roots_) {
    std::string_view relative = path;
    if (!root.prefix.empty()) {
      // The prefix is matched case-insensitively and must end at a '/' or at the end of the path:
      // "/static" matches "/STATIC/a.css" but not "/staticx".
      if (path.size() < root.prefix.size() ||
          !EqualsIgnoreCase(path.substr(0, root.prefix.size()), root.prefix))
        continue;
      relative = path.substr(root.prefix.size());
      if (!relative.empty() && relative.front() != '/') continue;
    }
    StaticLookup found = FindUnder(root, relative);
    // The first root with any hit wins, a Directory included, so later roots are not asked.
    if (found.kind != StaticLookup::Kind::None) return found;
  }
  return {};
}

bool StaticFiles::ResolveBeneath(const StaticRoot& root, const std::string& relative,
                                 std::string& path, struct stat& info) const {
  // The kernel resolves the path below the root's descriptor and refuses any
  // step out of it (by "..", an absolute link or a link leading out).
  static std::atomic<bool> kernel_can = true;
  // kernel_can is shared by all threads and roots; once openat2 is found unusable, every later
  // lookup resolves by hand.
  if (root.fd >= 0 && kernel_can.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // An empty relative path resolves the root itself through ".".
    const char* name = relative.empty() ? "." : relative.c_str();
    int fd = static_cast<int>(::syscall(SYS_openat2, root.fd, name, &how, sizeof how));
    if (fd >= 0) {
      int rc = ::fstat(fd, &info);
      ::close(fd);
      if (rc != 0) return false;
      // The reported path is built from the root's text, not from the target of any link.
      path = relative.empty() ? root.directory : root.directory + "/" + relative;
      return true;
    }
    if (errno == ENOSYS || errno == EPERM) {
      kernel_can = false;  // an older kernel or a sandbox: resolve by hand below
    } else if (errno != EXDEV) {
      return false;  // no such file, no permission, …
    }
    // EXDEV: an absolute link, which may still point inside the root.
  }
  // Without openat2, the path must exist, and its realpath must lie inside the root directory.
  std::string candidate = relative.empty() ? root.directory : root.directory + "/" + relative;
  struct stat probe;
  if (::stat(candidate.c_str(), &probe) != 0) return false;
  auto resolved = RealPath(candidate);
  if (!resolved || !IsInside(*resolved, root.directory)) return false;
  if (::stat(resolved->c_str(), &info) != 0) return false;
  path = std::move(*resolved);
  return true;
}

StaticLookup StaticFiles::FindUnder(const StaticRoot& root, std::string_view relative) const {
  std::string inner;
  for (std::string_view segment : SplitSegments(relative)) {
    // Any ".." refuses the whole path, while empty and "." segments are dropped: "/a//./b" becomes
    // "a/b".
    if (segment == "..") return {};
    if (segment.empty() || segment == ".") continue;
    if (!inner.empty()) inner.push_back('/');
    inner.append(segment);
  }
  StaticLookup found;
  if (!ResolveBeneath(root, inner, found.path, found.info)) return {};
  if (S_ISREG(found.info.st_mode)) {
    found.kind = StaticLookup::Kind::File;
    return found;
  }
  if (!S_ISDIR(found.info.st_mode)) return {};
  // Index names are tried in order, and the first that is a regular file is served; a directory
  // without one is reported as Directory.
  for (const auto& index : index_files_) {
    StaticLookup index_file;
    if (ResolveBeneath(root, inner.empty() ? index : inner + "/" + index, index_file.path,
                       index_file.info) &&
        S_ISREG(index_file.info.st_mode)) {
      index_file.kind = StaticLookup::Kind::File;
      return index_file;
    }
  }
  found.kind = StaticLookup::Kind::Directory;
  return found;
}

void StaticFiles::Serve(const Request& request, const StaticLookup& file, Response& response) {
  const std::string& method = request.Method();
  // Only GET and HEAD are allowed; anything else gets 405 and an Allow header.
  if (method != "GET" && method != "HEAD") {
    response.SetStatus(405);
    response.SetHeader("Allow", "GET, HEAD");
    return;
  }
  const auto size = static_cast<uint64_t>(file.info.st_size);
  const std::string tag = EntityTag(file.info);
  response.SetHeader("Last-Modified", FormatHttpDate(file.info.st_mtim.tv_sec));
  response.SetHeader("ETag", tag);
  response.SetHeader("Accept-Ranges", "bytes");

  // A fresh copy at the client: 304 without a body.
  std::string_view if_none_match = request.Header("If-None-Match");
  bool not_modified = false;
  // If-None-Match takes precedence; If-Modified-Since is only read when it is absent, and is
  // compared in whole seconds.
  if (!if_none_match.empty()) {
    not_modified = EntityTagListed(if_none_match, tag);
  } else if (auto since = ParseHttpDate(request.Header("If-Modified-Since"))) {
    not_modified = file.info.st_mtim.tv_sec <= *since;
  }
  if (not_modified) {
    response.SetStatus(304);
    return;
  }

  std::shared_ptr<const std::string> contents;
  // A file above kMaxFileBytes bypasses the cache and is later streamed from disk with ServeFile.
  if (size <= FileCache::kMaxFileBytes) {
    contents = cache_.Get(file.path, file.info);
    if (!contents) {  // vanished or unreadable since it was found
      response.SetStatus(404);
      return;
    }
  }

  std::string_view type = ContentTypeByExtension(file.path);
  std::string sniffed_head;
  // Without a known extension, the type is sniffed from the cached contents, or from the first 512
  // bytes read from disk.
  if (type.empty()) {
    if (contents) {
      type = SniffFileContentType(*contents);
    } else {
      FILE* f = std::fopen(file.path.c_str(), "rb");
      if (f) {
        sniffed_head.resize(512);
        sniffed_head.resize(std::fread(sniffed_head.data(), 1, sniffed_head.size(), f));
        std::fclose(f);
      }
      type = SniffFileContentType(sniffed_head);
    }
  }
  response.SetHeader("Content-Type", type);

  ByteRange range{0, size};
  std::string_view range_header = request.Header("Range");
  std::string_view if_range = request.Header("If-Range");
  // Ranges apply only to GET, so HEAD always describes the whole file.
  bool range_applies = !range_header.empty() && method == "GET";
  if (range_applies && !if_range.empty()) {
    auto date = ParseHttpDate(if_range);
    // If-Range must equal either the exact modification second or the current tag; otherwise the
    // whole file is sent with 200.
    range_applies = date ? *date == file.info.st_mtim.tv_sec : if_range == tag;
  }
  if (range_applies) {
    switch (ParseRange(range_header, size, range)) {
      case RangeResult::Ignore:
        range = {0, size};
        break;
      case RangeResult::Unsatisfiable:
        response.SetStatus(416);
        response.SetHeader("Content-Range", "bytes */" + std::to_string(size));
        // A 416 carries no body, so the type set above is removed.
        response.RemoveHeader("Content-Type");
        return;
      case RangeResult::Satisfiable:
        response.SetStatus(206);
        // For a 1000-byte file and the range 900–999, this gives "bytes 900-999/1000".
        response.SetHeader("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                                std::to_string(range.offset + range.length - 1) +
                                                "/" + std::to_string(size));
        break;
    }
  }
  if (contents) {
    // Only the chosen slice of the cached contents is copied into the body.
    response.Body().assign(*contents, range.offset, range.length);
  } else {
    response.ServeFile(file.path, range.offset, range.length);
  }
}

}  // namespace vantry::http::detail
