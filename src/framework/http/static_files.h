// Static files: finding the file a request path names below the static roots,
// and answering it (content type, validators, conditional requests, byte
// ranges). Private to framework/http.
//
// StaticFiles is built once from the resolved roots and is safe for concurrent
// use; its small cache of file contents has its own lock.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/http/request.h"
#include "framework/http/response.h"

namespace vantry::http::detail {

struct StaticRoot {
  std::string prefix;     // "/template"; empty for the site root
  std::string directory;  // absolute, symbolic links resolved
  int fd = -1;            // the directory, opened by StaticFiles
};

struct StaticLookup {
  enum class Kind { None, File, Directory };
  Kind kind = Kind::None;
  std::string path;  // the file (or directory) found
  struct stat info {};
};

// The contents of small files, keyed by path and checked against the file's
// modification time and size on every use.
class FileCache {
 public:
  static constexpr uint64_t kMaxFileBytes = 1 << 20;
  static constexpr uint64_t kMaxTotalBytes = 64 << 20;

  // The file's contents, read when the cache has none for this version of the
  // file; nullptr when it cannot be read.
  std::shared_ptr<const std::string> Get(const std::string& path, const struct stat& info);

 private:
  struct Entry {
    int64_t mtime_ns = 0;
    uint64_t size = 0;
    std::shared_ptr<const std::string> contents;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t total_bytes_ = 0;
};

class StaticFiles {
 public:
  // Prefix roots are tried first, in order, then the site root (empty prefix).
  StaticFiles(std::vector<StaticRoot> roots, std::vector<std::string> index_files);
  ~StaticFiles();
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  // The file or directory that a normalised, decoded request path names. A path
  // with a ".." segment, or one whose resolved target lies outside the root it
  // was looked up under, finds nothing.
  StaticLookup Find(std::string_view path) const;

  // Answers a found file: 200 with the contents (or a file reference for large
  // files), 206/416 for byte ranges, 304 for a fresh conditional request, 405
  // for methods other than GET and HEAD.
  void Serve(const Request& request, const StaticLookup& file, Response& response);

 private:
  StaticLookup FindUnder(const StaticRoot& root, std::string_view relative) const;
  // `relative` (no leading "/", no ".." segment) below the root: its path and
  // status; false when it does not exist or lies outside the root.
  bool ResolveBeneath(const StaticRoot& root, const std::string& relative, std::string& path,
                      struct stat& info) const;

  std::vector<StaticRoot> roots_;
  std::vector<std::string> index_files_;
  FileCache cache_;
};

}  // namespace vantry::http::detail
