// Translations from the "i18n" directory: one table of key → text per language.
//
// Every file below the directory whose name has an extension is read. The
// language of a file is the first directory below "i18n" that holds it
// (i18n/zh-CN/home.toml → "zh-CN"), else the file name without its extension
// (i18n/en.toml → "en"). A file may be written in any form the configuration
// store recognises (TOML, YAML, JSON, INI, XML); its top-level entries map a key
// to its translation, converted to text. Files of one language are merged in
// path order. A file that cannot be parsed is logged at error level with its
// name and skipped.
//
// A text is translated in one of two ways: when the whole text is a key, it is
// replaced by that key's translation; otherwise every placeholder "{#name}"
// (name: ASCII letters, digits, "_") whose name is a key is replaced, and other
// placeholders stay as written.
//
// Catalog is the process-wide, cached view of the directory; it is safe for
// concurrent use and reloads the files after they change.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::i18n {

using Table = std::map<std::string, std::string, std::less<>>;
using Languages = std::map<std::string, Table, std::less<>>;

// The working directory, then the directory of the executable.
std::vector<std::string> DefaultSearchDirs();
// The first `dir`/i18n that is a directory; empty text when there is none.
std::string FindDirectory(const std::vector<std::string>& search_dirs);
// Reads every translation file below `dir` (an empty or missing dir: none).
Languages Load(const std::string& dir);
// `text` translated with `table`; unchanged when `table` is null.
std::string Translate(std::string_view text, const Table* table);

class Catalog {
 public:
  static Catalog& Instance();
  // Searches DefaultSearchDirs(); whole pages recheck the directory at most
  // once per `page_recheck`.
  explicit Catalog(std::chrono::milliseconds page_recheck = kPageRecheck);
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // Replaces the directories searched for "i18n" (tests); forgets what was loaded.
  void SetSearchDirs(std::vector<std::string> dirs);

  // For the template function: every call sees the directory as it is, so an
  // edit is visible to the very next call. The kernel reports changes below
  // the directory (inotify), so an unchanged directory costs one read of the
  // watch; without a watch the tree is checked (names, sizes, modification
  // times). Files are parsed again only after a change.
  std::string Translate(std::string_view text, std::string_view language);

  // For whole pages: as Translate, but the directory is checked for changes
  // at most once per page-recheck interval.
  std::string TranslatePage(std::string_view text, std::string_view language);

  static constexpr std::chrono::milliseconds kPageRecheck{1000};

 private:
  std::shared_ptr<const Languages> Current(bool check_now);
  // True when the watch of `dir` is in place and has seen nothing since it was armed.
  bool WatchSaysUnchanged(const std::string& dir);
  void ArmWatch(const std::string& dir);
  void DropWatch();

  const std::chrono::milliseconds page_recheck_;
  std::mutex mu_;
  std::vector<std::string> search_dirs_;
  std::string fingerprint_;
  std::shared_ptr<const Languages> languages_;
  std::chrono::steady_clock::time_point last_check_{};
  bool loaded_ = false;
  int watch_fd_ = -1;  // inotify descriptor watching watched_dir_ and its subdirectories
  std::string watched_dir_;
};

}  // namespace vantry::i18n
